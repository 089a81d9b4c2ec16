/*
 * Plays each replay in a child process and brings back its outcome; both ends of the pipe between
 * server and child are here. On the server's side verify takes a slot under the mutex, picks an
 * idle child or starts one, and lets play talk to it outside the lock, so that several games can
 * run at once. On the child's side runVerifyWorker loops over requests, a length line and then the
 * text, and answers each through playOne with one line. A child that answered cleanly goes back to
 * the idle list; one that did not is killed and reaped.
 */
#include "tools/board/Verifier.h"

#include "tools/sim/Simulator.h"
#include "tools/sim/VerifyReplay.h"
#include "Source/ZDGameView.h"

#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <charconv>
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

// At least one worker is kept, since with none the wait in verify could not come true and every
// game would be answered as busy.
Verifier::Verifier(std::string program, int workers, std::chrono::milliseconds deadline)
    : m_program(std::move(program))
    , m_workers(workers < 1 ? 1 : workers)
    , m_deadline(deadline)
{
}

// No verify may still be running here: the idle list is walked without the lock, and a worker out
// on a game is not in it.
Verifier::~Verifier()
{
    // An idle worker ends at the end of its input.
    for (Worker& worker : m_idle)
        end(worker, false);
}

// Closing the input is what ends a worker that is not killed: its readLength meets the end of the
// input and its loop returns. The wait then reaps the process, so none is left as a zombie, and it
// blocks until the process is gone. The pid stays the worker's own until that wait, so the kill
// before it cannot hit another process.
void Verifier::end(Worker& worker, bool kill)
{
    if (worker.input >= 0)
        ::close(worker.input);
    if (worker.output >= 0)
        ::close(worker.output);
    if (kill)
        ::kill(worker.pid, SIGKILL);
    int status = 0;
    while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    worker = Worker();
}

Outcome Verifier::verify(const std::string& replayText, std::chrono::milliseconds queueWait)
{
    Worker worker;
    {
        std::unique_lock lock(m_mutex);
        // The count of busy workers is the slot; idle processes are not counted. Taking an idle
        // one first keeps busy and idle together within m_workers: with 4 workers, 3 busy and 1
        // idle, the next game takes the idle one and starts no fifth.
        if (!m_freed.wait_for(lock, queueWait, [this] { return m_busy < m_workers; }))
            return failed("every verifier is busy");
        ++m_busy;
        if (!m_idle.empty()) {
            worker = m_idle.back();
            m_idle.pop_back();
        }
    }
    Outcome outcome;
    bool reusable = false;
    if (worker.pid < 0) {
        if (auto why = start(worker))
            outcome = failed(*why);
    }
    // Reached with a worker from the idle list or one just started; after a failed start the pid
    // is still -1 and there is nothing to play on or end.
    if (worker.pid >= 0) {
        outcome = play(worker, replayText, reusable);
        if (!reusable)
            end(worker, true);
    }
    {
        // The slot is given back whether the game was played or not, and the worker is put back
        // under the same lock, so a waiting thread that sees the free slot finds the worker too.
        std::lock_guard lock(m_mutex);
        --m_busy;
        if (reusable)
            m_idle.push_back(worker);
    }
    m_freed.notify_one();
    return outcome;
}

// Fills in the worker only once the process runs; on failure the pipe ends opened so far are
// closed and the worker stays empty, which verify tells by its pid.
std::optional<std::string> Verifier::start(Worker& worker)
{
    int input[2];
    int output[2];
    if (!makePipe(input))
        return std::string("no pipe: ") + std::strerror(errno);
    if (!makePipe(output)) {
        ::close(input[0]);
        ::close(input[1]);
        return std::string("no pipe: ") + std::strerror(errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made on standard input and output do not carry the close-on-exec mark, so these
    // two ends survive into the worker while the originals close.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // Whole seconds, rounded down, and one more, so that the server's clock runs out before the
    // worker's processor limit: 10,000 ms gives 11, 1,500 ms gives 2.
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
        return std::string("cannot start a verifier: ") + std::strerror(spawned);
    }
    ::fcntl(input[1], F_SETFL, O_NONBLOCK);
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    worker.pid = pid;
    worker.input = input[1];
    worker.output = output[0];
    return std::nullopt;
}

// Sends the request and waits for the answer in one loop, under one deadline for both. The text
// "abc" goes out as "3", a line end and "abc". The caller passes reusable as false, and it stays
// so on every failed return, so a worker in an unknown state is not used again.
Outcome Verifier::play(Worker& worker, const std::string& replayText, bool& reusable)
{
    std::string request = std::to_string(replayText.size()) + '\n' + replayText;
    Clock::time_point until = Clock::now() + m_deadline;
    size_t written = 0;
    std::string said;
    for (;;) {
        if (said.find('\n') != std::string::npos)
            break;
        // Rounded down to whole milliseconds, so less than one left counts as out of time. A poll
        // that times out comes round to here and ends the same way.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return failed("not played to its end within " + std::to_string(m_deadline.count()) + " ms");
        pollfd waits[2] {};
        int count = 0;
        // The output is watched even while the request is still being written, so a worker that
        // ends early is noticed at once. The input is watched only while something is left to
        // write; an empty pipe would otherwise wake the loop again and again.
        waits[count++] = { worker.output, POLLIN, 0 };
        if (written < request.size())
            waits[count++] = { worker.input, POLLOUT, 0 };
        int ready = ::poll(waits, static_cast<nfds_t>(count), static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return failed(std::string("cannot wait for the verifier: ") + std::strerror(errno));
        if (count == 2 && waits[1].revents) {
            // Neither end blocks, so a pipe that takes part of a long replay returns a short count
            // and the rest follows on later rounds.
            ssize_t n = ::write(worker.input, request.data() + written, request.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return failed("the verifier stopped reading");
        }
        if (waits[0].revents) {
            char buffer[512];
            ssize_t n = ::read(worker.output, buffer, sizeof buffer);
            // An answer without a line end stops growing once it holds 4096 bytes; what comes
            // after is read and dropped until the deadline.
            if (n > 0 && said.size() < 4096)
                said.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return failed("the verifier ended without an answer");
        }
    }
    auto outcome = Submission::readOutcomeLine(said.substr(0, said.find('\n') + 1));
    if (!outcome)
        return failed("the verifier's answer cannot be read");
    // Only a worker that said exactly one line, having taken the whole request, is used again.
    reusable = written == request.size() && said.size() == said.find('\n') + 1 && outcome->kind != Outcome::Kind::Failed;
    return *outcome;
}

namespace {

// Reads exactly the bytes asked for, or fewer at the end of the input.
bool readExactly(std::string& into, size_t size)
{
    into.resize(size);
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(STDIN_FILENO, into.data() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// The length line of the next request; nothing at the end of the input or for a bad line.
std::optional<size_t> readLength()
{
    // Read a byte at a time so that nothing of the text after the line is taken. The largest
    // length, 1048576, has 7 digits; a line that reaches 16 characters before its end is refused,
    // as are an empty one and one with anything but digits.
    std::string line;
    char c = 0;
    while (line.size() < 16) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        if (c == '\n')
            break;
        line += c;
    }
    size_t length = 0;
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), length);
    if (c != '\n' || error != std::errc() || end != line.data() + line.size() || length > Submission::maxBodyBytes)
        return std::nullopt;
    return length;
}

// The text is prepared again on this side, because the game needs the parsed recording and only
// text crosses the pipe.
Outcome playOne(const std::string& text)
{
    Outcome outcome;
    Submission::Prepared prepared = Submission::prepare(text, "worker");
    if (auto* refusal = std::get_if<Submission::Refusal>(&prepared)) {
        outcome.kind = Outcome::Kind::Refused;
        outcome.detail = refusal->message;
        return outcome;
    }
    try {
        std::ostringstream ignored;
        // A new simulator for each game, gone before the next is made, as only one may live at a
        // time. Score and level are read while it still holds the view.
        Simulator simulator(ignored);
        Verdict verdict = verifyReplay(std::get<Submission::Upload>(prepared).recording, simulator);
        outcome.kind = verdict.agrees ? Outcome::Kind::Agrees : Outcome::Kind::Disagrees;
        outcome.tick = verdict.tick;
        outcome.score = simulator.gameView()->score();
        outcome.level = simulator.gameView()->level();
        if (!verdict.agrees)
            outcome.detail = "line " + std::to_string(verdict.line) + ": " + verdict.detail;
    } catch (const std::exception& failure) {
        // The answer still goes out, but its kind makes the server end this process rather than
        // keep it.
        outcome.kind = Outcome::Kind::Failed;
        outcome.detail = failure.what();
    }
    return outcome;
}

bool writeAll(const std::string& line)
{
    size_t written = 0;
    while (written < line.size()) {
        ssize_t n = ::write(STDOUT_FILENO, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

}

int runVerifyWorker(int cpuSeconds)
{
    // Images need a Qt application; nothing is ever shown.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's notes about a machine with no desktop session would fill the board's log.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { });
    // Qt keeps references to these for as long as the application lives, so they stand in this
    // frame, outside the loop.
    int argc = 1;
    char name[] = "rockfield-board";
    char* argv[] = { name, nullptr };
    QGuiApplication application(argc, argv);
    std::string text;
    while (auto length = readLength()) {
        if (!readExactly(text, *length))
            return 1;
        // A stop of the kernel's own for this game, should the server's clock fail to end it:
        // the soft limit only, moved on for each game (a hard limit, once lowered, could not be
        // raised again for the next).
        rusage used {};
        ::getrusage(RUSAGE_SELF, &used);
        // The limit counts from the start of the process, so what earlier games used is added,
        // with one second for the fractions dropped: 3.4 s user and 1.2 s system give 5, and with
        // 11 allowed the limit is 16.
        rlim_t spent = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
        rlimit cpu {};
        ::getrlimit(RLIMIT_CPU, &cpu);
        rlim_t wanted = spent + static_cast<rlim_t>(cpuSeconds);
        cpu.rlim_cur = cpu.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, cpu.rlim_max);
        if (::setrlimit(RLIMIT_CPU, &cpu) != 0)
            return 1;
        if (!writeAll(Submission::outcomeLine(playOne(text))))
            return 1;
    }
    return 0;
}
