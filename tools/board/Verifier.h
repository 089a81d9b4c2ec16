#pragma once

#include "Submission.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

// Plays replays to their end in processes of their own, a bounded number at a time: the
// game's run loop, random draws and objects belong to one program, and a process that takes
// too long is ended without touching the server's other games.
class Verifier {
public:
    // program: the board's own executable, run as "program --verify-worker SECONDS".
    Verifier(std::string program, int workers, std::chrono::milliseconds deadline);

    // Waits at most queueWait for a free worker; Failed with a reason when none came free,
    // when the process ran out of time, or when it could not be started.
    Submission::Outcome verify(const std::string& replayText, std::chrono::milliseconds queueWait);

    int workers() const { return m_workers; }

private:
    Submission::Outcome play(const std::string& replayText);

    std::string m_program;
    int m_workers;
    std::chrono::milliseconds m_deadline;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    int m_busy { 0 };
};

// The worker's side: reads a replay on standard input, plays it, writes the outcome line.
int runVerifyWorker(int cpuSeconds);
