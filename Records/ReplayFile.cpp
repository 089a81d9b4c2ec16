/*
 * Turns a recording into script text and back. Writing spaces events by the ticks since the one
 * before; reading parses a line at a time with Script::parseLine, goes through the opening lines
 * in a fixed order, and adds the same ticks up again, so that the tick number on a check or end
 * line confirms the sum. The first fault ends the reading with a message in place of a recording.
 * A file is first taken into memory whole, within the size limit, and then read the same way.
 */
#include "Records/ReplayFile.h"

#include "Records/Script.h"
#include "Records/StateDigest.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Replay {

namespace {

// The ticks since the line before, as the line's "+N" (none when there were none).
void writeTicks(std::string& text, int64_t& at, int64_t tick)
{
    // Events at ticks 3, 3 and 500 get "+3 ", nothing and "+497 ", which add up to 500 again when
    // read.
    if (tick > at)
        text += '+' + std::to_string(tick - at) + ' ';
    at = tick;
}

// Printable text, tabs and a carriage return: anything else is not a line this program wrote.
bool isText(std::string_view line)
{
    for (char c : line) {
        auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x7f up are refused too, so a replay is plain ASCII.
        if ((byte < 0x20 && c != '\t' && c != '\r') || byte >= 0x7f)
            return false;
    }
    return true;
}

std::string at(uint32_t line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}

// The lines a replay has, in order: the version, the seed, the draws, the new game, then
// the game's events up to the end line.
enum class Expect {
    Version,
    Seed,
    Draws,
    NewGame,
    Events,
    Nothing,
};

}

std::string write(const Recording& recording)
{
    std::string text = "replay " + std::to_string(Script::replayVersion) + '\n';
    text += "seed " + std::to_string(recording.seed) + '\n';
    text += "draws " + std::to_string(recording.draws) + '\n';
    text += "new\n";
    int64_t tick = 0;
    for (const Event& event : recording.events) {
        writeTicks(text, tick, event.tick);
        switch (event.kind) {
        case Event::Kind::Down:
            text += "down " + std::to_string(event.keyCode) + '\n';
            break;
        case Event::Kind::Up:
            text += "up " + std::to_string(event.keyCode) + '\n';
            break;
        case Event::Kind::Pause:
            text += "pause\n";
            break;
        case Event::Kind::Check:
            text += "check " + std::to_string(event.tick) + ' ' + formatDigest(event.digest) + '\n';
            break;
        }
    }
    // Ticks after the last event go before the end line; without them its tick number would not
    // match the reader's sum.
    writeTicks(text, tick, recording.endTick);
    text += "end " + std::to_string(recording.endTick) + ' ' + formatDigest(recording.endDigest) + '\n';
    return text;
}

ReadResult read(std::string_view text)
{
    // Checked here as well as in readFile, since text can be passed in directly.
    if (text.size() > maxFileBytes)
        return "larger than " + std::to_string(maxFileBytes / (1024 * 1024)) + " MiB: not a replay";

    Recording recording;
    Expect expect = Expect::Version;
    int64_t tick = 0;
    uint32_t number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read, and a final newline does not make an empty
        // line after it.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        // Length and bytes are checked before parsing, because a later message may quote part of
        // the line.
        if (line.size() > maxLineBytes)
            return at(number, "longer than " + std::to_string(maxLineBytes) + " bytes");
        if (!isText(line))
            return at(number, "holds bytes that are not text");

        Script::Result result = Script::parseLine(line);
        if (auto* error = std::get_if<Script::Error>(&result)) {
            // While the version is still awaited, a line that does not parse means some other kind
            // of file, so the message says that instead of naming a line.
            if (expect == Expect::Version)
                return "not a Rockfield replay (its first line is not \"replay " + std::to_string(Script::replayVersion) + "\")";
            return at(number, error->message);
        }
        const Script::Command& command = std::get<Script::Command>(result);
        using Script::Kind;
        // Skipped lines still count in the numbering and are allowed at any stage, even after the
        // end line.
        if (command.kind == Kind::Skip)
            continue;

        auto misplaced = [&] {
            return at(number, "a " + Script::quoted(line.substr(0, line.find_first_of(" \t"))) + " line has no place here");
        };
        // The opening lines only set the starting state; the tick count must still be 0 when the
        // events begin.
        if (expect != Expect::Events && expect != Expect::Nothing && command.ticksBefore)
            return at(number, "no ticks go before the game begins");
        switch (expect) {
        case Expect::Version:
            if (command.kind != Kind::Replay)
                return "not a Rockfield replay (its first line is not \"replay " + std::to_string(Script::replayVersion) + "\")";
            // Versions from 1 up to the current one are accepted.
            if (command.number > Script::replayVersion)
                return "replay version " + std::to_string(command.number) + " is newer than this Rockfield reads ("
                    + std::to_string(Script::replayVersion) + ")";
            if (command.number < 1)
                return "replay version 0 was never written";
            expect = Expect::Seed;
            continue;
        case Expect::Seed:
            if (command.kind != Kind::Seed)
                return misplaced();
            recording.seed = static_cast<uint32_t>(command.number);
            expect = Expect::Draws;
            continue;
        case Expect::Draws:
            if (command.kind != Kind::Draws)
                return misplaced();
            recording.draws = command.number;
            expect = Expect::NewGame;
            continue;
        case Expect::NewGame:
            if (command.kind != Kind::New)
                return misplaced();
            expect = Expect::Events;
            continue;
        case Expect::Nothing:
            return at(number, "more after the end line");
        case Expect::Events:
            // Only lines among the events get past this switch; the other stages have returned or
            // gone on to the next line.
            break;
        }

        auto addTicks = [&](uint64_t ticks) {
            // Compared by subtraction, so a huge count cannot overflow the sum: tick never passes
            // maxTicks. At tick 9,999,990, 10 more are taken and 11 are refused.
            if (static_cast<uint64_t>(maxTicks - tick) < ticks)
                return false;
            tick += static_cast<int64_t>(ticks);
            return true;
        };
        std::string runsPast = "the replay runs past " + std::to_string(maxTicks) + " ticks";
        // The prefix is counted before the event is stamped: at tick 100, "+5 pause" becomes a
        // pause at tick 105.
        if (!addTicks(command.ticksBefore))
            return at(number, runsPast);
        Event event;
        event.tick = tick;
        event.line = number;
        switch (command.kind) {
        case Kind::Tick:
            // A tick line moves the count on by its own number, on top of any prefix, and stores
            // no event.
            if (!addTicks(command.number))
                return at(number, runsPast);
            continue;
        case Kind::Down:
        case Kind::Up:
            event.kind = command.kind == Kind::Down ? Event::Kind::Down : Event::Kind::Up;
            event.keyCode = static_cast<uint16_t>(command.number);
            break;
        case Kind::Pause:
            event.kind = Event::Kind::Pause;
            break;
        case Kind::Check:
        case Kind::End:
            // Catches missing or altered lines: "check 500" after lines that add up to 497 is
            // refused.
            if (static_cast<int64_t>(command.number) != tick)
                return at(number, std::string(command.kind == Kind::End ? "end" : "check") + " at tick " + std::to_string(command.number)
                    + ", but the lines before come to tick " + std::to_string(tick));
            if (command.kind == Kind::End) {
                recording.endTick = tick;
                recording.endDigest = command.digest;
                recording.endLine = number;
                // From here any line that is not skipped is an error, so a replay has exactly one
                // end line.
                expect = Expect::Nothing;
                continue;
            }
            event.kind = Event::Kind::Check;
            event.digest = command.digest;
            break;
        default:
            // Opening commands repeated among the events, such as a second seed line, end up here.
            return misplaced();
        }
        recording.events.push_back(event);
    }

    // Only a recording that reached its end line is handed out. Text with nothing but skipped
    // lines still awaits its version and counts as empty.
    switch (expect) {
    case Expect::Nothing:
        return recording;
    case Expect::Version:
        return "empty: not a Rockfield replay";
    default:
        return "cut short: it stops before its end line";
    }
}

ReadResult readFile(const std::string& path)
{
    // Opened without waiting, and only a regular file is read: a pipe or a device could
    // block or never end.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::string("cannot be read: ") + std::strerror(errno);
    struct stat info {};
    // Asked of the open descriptor rather than the path, so the answer is about the very file that
    // is read below.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return "not a regular file";
    }
    // Refused before the buffer is allocated, so the file's size cannot ask for more memory than
    // the limit.
    if (static_cast<uint64_t>(info.st_size) > maxFileBytes) {
        ::close(descriptor);
        return "larger than " + std::to_string(maxFileBytes / (1024 * 1024)) + " MiB: not a replay";
    }
    // One byte more than the file had, so that a file that grew since is still caught.
    std::string text(static_cast<size_t>(info.st_size) + 1, '\0');
    size_t got = 0;
    // A read may give less than was asked for, so this goes on until the buffer is full or the
    // file ends.
    while (got < text.size()) {
        ssize_t n = ::read(descriptor, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(descriptor);
            return std::string("cannot be read to its end: ") + std::strerror(errno);
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(descriptor);
    if (got > static_cast<size_t>(info.st_size))
        return "changed while it was read";
    // Drops the spare byte, and more if the file shrank; a zero byte left in would be refused by
    // isText.
    text.resize(got);
    return read(text);
}

}
