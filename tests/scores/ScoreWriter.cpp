// score-writer FOLDER: adds entries to the score table in FOLDER as fast as it can, forever,
// for a test that kills it at random moments. score-writer --check FOLDER: status 0 when the
// table there reads whole and nothing was set aside, 1 otherwise. score-writer --add FOLDER
// SCORE: once its standard input ends (so that many start together), adds one entry of that
// score; status 0 when it is in the table.
#include "Records/ScoreStore.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    bool checking = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    bool adding = argc == 4 && std::strcmp(argv[1], "--add") == 0;
    if (argc != 2 && !checking && !adding) {
        std::fprintf(stderr, "usage: score-writer [--check] FOLDER | --add FOLDER SCORE\n");
        return 2;
    }
    QString folder = QString::fromLocal8Bit(argv[checking ? 2 : adding ? 2 : 1]);
    ScoreStore store(folder);
    if (checking) {
        size_t entries = store.load().entries().size();
        bool setAside = !QDir(folder).entryList({ QStringLiteral("scores.txt.bad-*") }).isEmpty();
        std::printf("%zu entries%s\n", entries, setAside ? ", a file set aside" : "");
        return setAside ? 1 : 0;
    }
    if (adding) {
        char byte;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        std::string error;
        ScoreEntry entry { "writer " + std::string(argv[3]), std::atoi(argv[3]), 1, "2026-12-23T21:30:00Z", "" };
        if (!store.add(entry, error)) {
            std::fprintf(stderr, "score-writer: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    for (uint32_t n = 1;; ++n) {
        ScoreEntry entry { "writer " + std::to_string(n), static_cast<int32_t>(1 + (n * 2654435761u) % 100000), 1,
            "2026-12-23T21:30:00Z", "" };
        std::string error;
        if (!store.add(entry, error)) {
            std::fprintf(stderr, "score-writer: %s\n", error.c_str());
            return 1;
        }
    }
}
