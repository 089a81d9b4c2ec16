#include "Platform/MessageText.h"
#include "tools/sim/RunScript.h"
#include "tools/sim/VerifyReplay.h"

#include <QGuiApplication>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

// rockfield-sim [SCRIPT]: plays the script (standard input without one) on the real game,
// with no display and no sound, and writes what it asks for to standard output.
// rockfield-sim --verify REPLAY: plays a replay file and says whether the game agrees with it.
int main(int argc, char** argv)
{
    // With standard output closed, the next file opened would take its place.
    if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        std::cerr << "rockfield-sim: cannot write the output: standard output is closed\n";
        return 2;
    }
    constexpr const char* usage = "usage: rockfield-sim [SCRIPT]\n       rockfield-sim --verify REPLAY\n       rockfield-sim --record REPLAY [SCRIPT]\n";
    bool verify = argc == 3 && std::string(argv[1]) == "--verify";
    bool record = (argc == 3 || argc == 4) && std::string(argv[1]) == "--record";
    if (argc > 2 && !verify && !record) {
        std::cerr << usage;
        return 2;
    }
    std::string recordPath = record ? argv[2] : std::string();
    std::string scriptPath = verify ? argv[2] : record ? (argc == 4 ? argv[3] : "-") : argc == 2 ? argv[1] : "-";
    if (!verify && !record && (scriptPath == "--help" || scriptPath == "-h")) {
        std::cout << usage << "Runs the script (standard input when none is named) on the game, or checks a replay; see tools/sim/README.md.\n";
        return 0;
    }
    if (verify) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QGuiApplication application(argc, argv);
        try {
            return verifyReplayFile(scriptPath, std::cout, std::cerr);
        } catch (const std::exception& failure) {
            std::cerr << "rockfield-sim: " << failure.what() << '\n';
            return 1;
        }
    }

    std::ifstream file;
    if (scriptPath != "-") {
        std::error_code error;
        if (std::filesystem::is_directory(scriptPath, error)) {
            std::cerr << "rockfield-sim: cannot read " << shownInMessage(scriptPath) << ": it is a folder\n";
            return 2;
        }
        file.open(scriptPath);
        if (!file) {
            std::cerr << "rockfield-sim: cannot read " << shownInMessage(scriptPath) << ": " << std::strerror(errno) << '\n';
            return 2;
        }
    }

    // Images need a Qt application; nothing is ever shown.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    std::ios::sync_with_stdio(false);
    try {
        return runScript(scriptPath == "-" ? std::cin : file, std::cout, std::cerr, recordPath);
    } catch (const std::exception& failure) {
        std::cout.flush();
        std::cerr << "rockfield-sim: " << failure.what() << '\n';
        return 1;
    }
}
