/*
 * Starts the board's program in one of two roles. Called with --verify-worker it plays replays for
 * another copy of itself and returns before any of the server is set up. Otherwise it reads the
 * options, blocks the ending signals, opens the database, and builds the verifier, the rate limit
 * and the server that uses all three. The main thread then serves while a second thread waits for
 * a signal to stop it. Exit status 2 means bad arguments, 1 a failure to start or serve.
 */
#include "tools/board/BoardDatabase.h"
#include "tools/board/BoardServer.h"
#include "tools/board/RateLimit.h"
#include "tools/board/Verifier.h"

#include <QCoreApplication>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

constexpr const char* usage = "usage: rockfield-board [--listen HOST:PORT] [--database sqlite:PATH | postgresql://USER@HOST:PORT/DATABASE]\n"
                              "                       [--workers N] [--connections N] [--submissions-per-minute N]\n"
                              "                       [--verify-seconds N] [--request-seconds N] [--behind-proxy]\n";

// The whole text must be one number in range: "12x" and an empty text give false. The value may
// have been overwritten even then ("300" for workers leaves 300), so a caller gives up on false.
bool number(const std::string& text, int& value, int least, int most)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= least && value <= most;
}

struct Options {
    std::string host { "127.0.0.1" };
    int port { 8787 };
    std::string database { "sqlite:rockfield-board.sqlite" };
    // hardware_concurrency may answer 0 when it cannot tell, so one worker is the least.
    int workers { static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) };
    int submissionsPerMinute { 30 };
    int verifySeconds { 10 };
    BoardServer::Limits limits;
};

// The options, or what is wrong with them in one line.
std::variant<Options, std::string> readOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--behind-proxy") {
            options.limits.behindProxy = true;
            continue;
        }
        // Every option but --behind-proxy takes the argument after it, whatever that looks like,
        // and an option given twice keeps its last value.
        if (i + 1 >= argc)
            return option.starts_with("--") ? option + " needs a value" : "unknown argument " + option;
        std::string value = argv[++i];
        if (option == "--listen") {
            // The last colon parts host and port, so that an IPv6 address keeps its own:
            // "[::1]:8080" gives port 8080 and, with the brackets taken off, host "::1". A colon
            // in first place means no host and is refused.
            size_t colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0 || !number(value.substr(colon + 1), options.port, 0, 65535))
                return "--listen is HOST:PORT, not " + value;
            options.host = value.substr(0, colon);
            if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']')
                options.host = options.host.substr(1, options.host.size() - 2);
        } else if (option == "--database") {
            // Checked here so that a bad address is answered with the usage, before anything is
            // opened.
            if (auto wrong = BoardDatabase::checkAddress(value))
                return *wrong;
            options.database = value;
        } else if (option == "--workers") {
            if (!number(value, options.workers, 1, 256))
                return "--workers is from 1 to 256";
        } else if (option == "--connections") {
            if (!number(value, options.limits.connections, 1, 4096))
                return "--connections is from 1 to 4096";
        } else if (option == "--submissions-per-minute") {
            if (!number(value, options.submissionsPerMinute, 1, 1'000'000))
                return "--submissions-per-minute is from 1 to 1000000";
        } else if (option == "--request-seconds") {
            int seconds = 0;
            if (!number(value, seconds, 1, 600))
                return "--request-seconds is from 1 to 600";
            options.limits.requestTime = std::chrono::seconds(seconds);
        } else if (option == "--verify-seconds") {
            if (!number(value, options.verifySeconds, 1, 600))
                return "--verify-seconds is from 1 to 600";
        } else {
            return "unknown option " + option;
        }
    }
    return options;
}

}

// rockfield-board: a shared high-score board that keeps a game only when its replay, played
// here to its end, agrees with every checkpoint. See docs/board-api.md.
int main(int argc, char** argv)
{
    // Comes first, because a worker makes its own Qt application and only one may exist in a
    // process. The upper bound is 601 since the verifier passes its deadline plus one second, and
    // --verify-seconds goes up to 600.
    if (argc == 3 && std::string(argv[1]) == "--verify-worker") {
        int seconds = 10;
        if (!number(argv[2], seconds, 1, 601))
            return 2;
        return runVerifyWorker(seconds);
    }
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << usage << "Serves a high-score board whose games are proven by their replays; see rockfield-board(6).\n";
        return 0;
    }
    auto read = readOptions(argc, argv);
    if (auto* wrong = std::get_if<std::string>(&read)) {
        std::cerr << "rockfield-board: " << *wrong << '\n' << usage;
        return 2;
    }
    Options options = std::get<Options>(read);

    // The signals that end the board are taken by a thread of their own, which stops the
    // server; a client that goes away mid-answer is no signal at all.
    std::signal(SIGPIPE, SIG_IGN);
    // Blocked before the server or the stopper starts any thread: a thread inherits the mask of
    // the one that makes it, and sigwait needs the signals blocked in all of them, or one could be
    // delivered elsewhere and end the process outright.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    // Qt SQL's drivers are plugins; no event loop runs.
    QCoreApplication application(argc, argv);
    std::error_code error;
    // The verifier starts this same executable by path; the link gives it whatever the working
    // directory or argv[0].
    std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) {
        std::cerr << "rockfield-board: cannot find its own program to verify replays with: " << error.message() << '\n';
        return 1;
    }

    BoardDatabase database(options.database);
    if (auto why = database.prepare()) {
        std::cerr << "rockfield-board: the database cannot be used: " << *why << '\n';
        return 1;
    }
    // The server is declared after the three objects it is given, so it is destroyed before them,
    // and the verifier ends its idle workers once no request can reach it.
    Verifier verifier(program, options.workers, std::chrono::seconds(options.verifySeconds));
    RateLimit rateLimit(options.submissionsPerMinute);
    BoardServer server(database, verifier, rateLimit, options.limits);
    // The port printed below is the one bind gives back, not the one asked for; 0 from it means
    // failure.
    int port = server.bind(options.host, options.port);
    if (port == 0) {
        std::cerr << "rockfield-board: cannot listen on " << options.host << ':' << options.port << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    // Holds references to the signal set and the server, so it must be joined before main returns.
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&ending, &signal);
        server.stop();
    });
    std::cout << "rockfield-board: listening on " << options.host << ':' << port << std::endl;
    bool served = server.serve();
    // Ended otherwise than by a signal: the stopper is woken to let it go.
    pthread_kill(stopper.native_handle(), SIGTERM);
    // The thread can be signalled until it is joined, even if it has already finished. Woken this
    // way it still calls stop, so stop also runs after serve has returned.
    stopper.join();
    return served ? 0 : 1;
}
