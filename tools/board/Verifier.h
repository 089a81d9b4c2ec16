#pragma once

#include "tools/board/Submission.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Plays replays to their end in processes of their own, a bounded number at a time: the
// game's run loop, random draws and objects belong to one program, and a process that takes
// too long, or fails, is ended without touching the server's other games. A process that
// played a game to its end is kept for the next one (starting one costs more than most games).
class Verifier {
public:
    // program: the board's own executable, run as "program --verify-worker SECONDS".
    Verifier(std::string program, int workers, std::chrono::milliseconds deadline);
    ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    // Waits at most queueWait for a free worker; Failed with a reason when none came free,
    // when the process ran out of time, or when it could not be started.
    Submission::Outcome verify(const std::string& replayText, std::chrono::milliseconds queueWait);

    int workers() const { return m_workers; }

private:
    struct Worker {
        int pid { -1 };
        int input { -1 }; // its standard input
        int output { -1 }; // its standard output
    };
    std::optional<std::string> start(Worker& worker);
    Submission::Outcome play(Worker& worker, const std::string& replayText, bool& reusable);
    static void end(Worker& worker, bool kill);

    std::string m_program;
    int m_workers;
    std::chrono::milliseconds m_deadline;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    int m_busy { 0 };
    std::vector<Worker> m_idle;
};

// The worker's side: reads replays on standard input, each as its length in bytes on a line
// of its own followed by its text, plays each, and writes one outcome line for each.
int runVerifyWorker(int cpuSeconds);
