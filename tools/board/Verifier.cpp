#include "Verifier.h"

#include "Simulator.h"
#include "VerifyReplay.h"
#include "ZDGameView.h"

#include <QGuiApplication>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Submission::Outcome;

Outcome failed(std::string why)
{
    Outcome outcome;
    outcome.kind = Outcome::Kind::Failed;
    outcome.detail = std::move(why);
    return outcome;
}

// Both ends closed on exec, so that no other worker inherits them and a pipe ends when its
// own worker does.
bool makePipe(int ends[2])
{
    return ::pipe2(ends, O_CLOEXEC) == 0;
}

}

Verifier::Verifier(std::string program, int workers, std::chrono::milliseconds deadline)
    : m_program(std::move(program))
    , m_workers(workers < 1 ? 1 : workers)
    , m_deadline(deadline)
{
}

Outcome Verifier::verify(const std::string& replayText, std::chrono::milliseconds queueWait)
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_freed.wait_for(lock, queueWait, [this] { return m_busy < m_workers; }))
            return failed("every verifier is busy");
        ++m_busy;
    }
    Outcome outcome = play(replayText);
    {
        std::lock_guard lock(m_mutex);
        --m_busy;
    }
    m_freed.notify_one();
    return outcome;
}

Outcome Verifier::play(const std::string& replayText)
{
    int input[2];
    int output[2];
    if (!makePipe(input))
        return failed(std::string("no pipe: ") + std::strerror(errno));
    if (!makePipe(output)) {
        ::close(input[0]);
        ::close(input[1]);
        return failed(std::string("no pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_deadline).count() + 1;
    std::string cpu = std::to_string(seconds);
    std::vector<char*> arguments { const_cast<char*>(m_program.c_str()), const_cast<char*>("--verify-worker"), cpu.data(), nullptr };
    // The server keeps its ending signals for one thread of its own; a worker takes them as
    // any program does.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, m_program.c_str(), &actions, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(input[1]);
        ::close(output[0]);
        return failed(std::string("cannot start a verifier: ") + std::strerror(spawned));
    }

    ::fcntl(input[1], F_SETFL, O_NONBLOCK);
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    Clock::time_point until = Clock::now() + m_deadline;
    size_t written = 0;
    std::string said;
    bool timedOut = false;
    int writing = input[1];
    int reading = output[0];
    while (reading >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd waits[2] {};
        int count = 0;
        waits[count++] = { reading, POLLIN, 0 };
        if (writing >= 0)
            waits[count++] = { writing, POLLOUT, 0 };
        int ready = ::poll(waits, static_cast<nfds_t>(count), static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (writing >= 0 && waits[1].revents) {
            ssize_t n = ::write(writing, replayText.data() + written, replayText.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == replayText.size()) {
                ::close(writing);
                writing = -1;
            }
        }
        if (waits[0].revents) {
            char buffer[512];
            ssize_t n = ::read(reading, buffer, sizeof buffer);
            if (n > 0 && said.size() < 4096)
                said.append(buffer, static_cast<size_t>(n));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                ::close(reading);
                reading = -1;
            }
        }
    }
    if (writing >= 0)
        ::close(writing);
    if (reading >= 0)
        ::close(reading);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut)
        return failed("not played to its end within " + std::to_string(m_deadline.count()) + " ms");
    if (auto outcome = Submission::readOutcomeLine(said))
        return *outcome;
    if (WIFSIGNALED(status))
        return failed("the verifier ended on signal " + std::to_string(WTERMSIG(status)));
    return failed("the verifier said nothing");
}

int runVerifyWorker(int cpuSeconds)
{
    // A hard stop of the kernel's own, should the server's clock fail to end it.
    rlimit cpu { static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds) + 1 };
    ::setrlimit(RLIMIT_CPU, &cpu);
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > Submission::maxBodyBytes)
            break;
    }
    Outcome outcome;
    Submission::Prepared prepared = Submission::prepare(text, "worker");
    if (auto* refusal = std::get_if<Submission::Refusal>(&prepared)) {
        outcome.kind = Outcome::Kind::Refused;
        outcome.detail = refusal->message;
    } else {
        // Images need a Qt application; nothing is ever shown.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Qt's notes about a machine with no desktop session would fill the board's log,
        // one for every game played.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { });
        int argc = 1;
        char name[] = "rockfield-board";
        char* argv[] = { name, nullptr };
        QGuiApplication application(argc, argv);
        try {
            std::ostringstream ignored;
            Simulator simulator(ignored);
            Verdict verdict = verifyReplay(std::get<Submission::Upload>(prepared).recording, simulator);
            outcome.kind = verdict.agrees ? Outcome::Kind::Agrees : Outcome::Kind::Disagrees;
            outcome.tick = verdict.tick;
            outcome.score = simulator.gameView()->score();
            outcome.level = simulator.gameView()->level();
            if (!verdict.agrees)
                outcome.detail = "line " + std::to_string(verdict.line) + ": " + verdict.detail;
        } catch (const std::exception& failure) {
            outcome.kind = Outcome::Kind::Failed;
            outcome.detail = failure.what();
        }
    }
    std::string line = Submission::outcomeLine(outcome);
    size_t written = 0;
    while (written < line.size()) {
        ssize_t n = ::write(STDOUT_FILENO, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 1;
        written += static_cast<size_t>(n);
    }
    return 0;
}
