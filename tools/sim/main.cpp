#include "RunScript.h"

#include <QGuiApplication>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

// rockfield-sim [SCRIPT]: plays the script (standard input without one) on the real game,
// with no display and no sound, and writes what it asks for to standard output.
int main(int argc, char** argv)
{
    if (argc > 2) {
        std::cerr << "usage: rockfield-sim [SCRIPT]\n";
        return 2;
    }
    std::string scriptPath = argc == 2 ? argv[1] : "-";
    if (scriptPath == "--help" || scriptPath == "-h") {
        std::cout << "usage: rockfield-sim [SCRIPT]\n"
                     "Runs the script (standard input when none is named) on the game; see tools/sim/README.md.\n";
        return 0;
    }

    std::ifstream file;
    if (scriptPath != "-") {
        std::error_code error;
        if (std::filesystem::is_directory(scriptPath, error)) {
            std::cerr << "rockfield-sim: cannot read " << scriptPath << ": it is a folder\n";
            return 2;
        }
        file.open(scriptPath);
        if (!file) {
            std::cerr << "rockfield-sim: cannot read " << scriptPath << ": " << std::strerror(errno) << '\n';
            return 2;
        }
    }

    // Images need a Qt application; nothing is ever shown.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    std::ios::sync_with_stdio(false);
    try {
        return runScript(scriptPath == "-" ? std::cin : file, std::cout, std::cerr);
    } catch (const std::exception& failure) {
        std::cout.flush();
        std::cerr << "rockfield-sim: " << failure.what() << '\n';
        return 1;
    }
}
