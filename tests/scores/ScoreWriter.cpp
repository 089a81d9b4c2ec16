// score-writer FOLDER: adds entries to the score table in FOLDER as fast as it can, forever,
// for a test that kills it at random moments. score-writer --check FOLDER: status 0 when the
// table there reads whole and nothing was set aside, 1 otherwise.
#include "ScoreStore.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    bool checking = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !checking) {
        std::fprintf(stderr, "usage: score-writer [--check] FOLDER\n");
        return 2;
    }
    QString folder = QString::fromLocal8Bit(argv[argc - 1]);
    ScoreStore store(folder);
    if (checking) {
        size_t entries = store.load().entries().size();
        bool setAside = !QDir(folder).entryList({ QStringLiteral("scores.txt.bad-*") }).isEmpty();
        std::printf("%zu entries%s\n", entries, setAside ? ", a file set aside" : "");
        return setAside ? 1 : 0;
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
