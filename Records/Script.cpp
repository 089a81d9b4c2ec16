/*
 * Turns one script line into a Command or an Error. parseLine splits the line into words, takes
 * off an optional "+N" prefix and hands the rest to parseCommand, which treats rand, check and end
 * by hand and looks the others up in the grammar table. parseNumber and parseDigest check the
 * operands, and their failures travel back as messages that name the command and quote the word.
 * The words are views into the caller's line, which must outlive the call; what a Command or an
 * Error keeps is copied.
 */
#include "Records/Script.h"

#include <array>
#include <charconv>
#include <optional>

namespace Script {

namespace {

// A line feed is not in the set: left in the line, it would become part of a word.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Runs of spaces count as one gap and no word is ever empty, which parseLine relies on when it
// looks at a word's first character.
std::vector<std::string_view> splitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !isSpace(line[i]))
            ++i;
        // Spaces at the end of the line leave start at the end too, and must not yield an empty
        // word.
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A whole number from min to max, or the reason it is not one.
struct Number {
    uint64_t value { 0 };
    std::string error;
};

// The value counts only when the error is empty; callers test the error first.
Number parseNumber(std::string_view command, std::string_view word, uint64_t max)
{
    Number number;
    // Digits only: from_chars would also take a leading minus, and a plus sign or spaces
    // are not part of a whole number here.
    bool negative = !word.empty() && word.front() == '-';
    // The minus is set aside so that "-5" is reported as out of range and not as no number; a lone
    // "-" leaves no digits and fails below.
    std::string_view digits = negative ? word.substr(1) : word;
    bool allDigits = !digits.empty();
    for (char c : digits)
        allDigits = allDigits && c >= '0' && c <= '9';
    if (!allDigits) {
        number.error = std::string(command) + ": " + quoted(word) + " is not a whole number";
        return number;
    }
    std::string range = " is out of range (0 to " + std::to_string(max) + ")";
    if (negative) {
        // "-0" and "-000" pass as 0, the value the number already has.
        bool zero = digits.find_first_not_of('0') == std::string_view::npos;
        if (!zero)
            number.error = std::string(command) + ": " + quoted(word) + range;
        return number;
    }
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number.value);
    // Two ways to be too large: "65536" for a key code parses but exceeds 65535, while a number
    // beyond 64 bits makes from_chars itself report the range.
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && number.value > max)) {
        number.error = std::string(command) + ": " + quoted(word) + range;
    } else if (ec != std::errc() || end != digits.data() + digits.size()) {
        number.error = std::string(command) + ": " + quoted(word) + " is not a whole number";
    }
    return number;
}

// One row for each command that takes at most one argument. An empty argument text also means that
// the command accepts none.
struct Grammar {
    std::string_view name;
    Kind kind;
    // What the one argument is, for the message when it is missing; empty for none.
    std::string_view argument;
    bool argumentOptional;
    // The largest value parseNumber accepts; not consulted for render, whose argument is a path,
    // nor where there is no argument.
    uint64_t max;
};

constexpr std::array grammar {
    Grammar { "seed", Kind::Seed, "seed", false, 4294967295u },
    Grammar { "new", Kind::New, "", false, 0 },
    Grammar { "pause", Kind::Pause, "", false, 0 },
    Grammar { "down", Kind::Down, "key code", false, 65535 },
    Grammar { "up", Kind::Up, "key code", false, 65535 },
    Grammar { "tick", Kind::Tick, "tick count", true, maxTicks },
    Grammar { "state", Kind::State, "", false, 0 },
    Grammar { "render", Kind::Render, "file name", false, 0 },
    Grammar { "replay", Kind::Replay, "version", false, 4294967295u },
    Grammar { "draws", Kind::Draws, "draw count", false, maxDraws },
};

// A digest is written as sixteen hexadecimal digits, lower case.
bool parseDigest(std::string_view word, uint64_t& digest)
{
    // Sixteen digits of four bits fill the 64 bits exactly, so the shifts below lose nothing.
    if (word.size() != 16)
        return false;
    digest = 0;
    for (char c : word) {
        // '7' gives 7 and 'f' gives 5 + 10 = 15; anything else, upper case included, gives -1.
        int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (value < 0)
            return false;
        digest = digest << 4 | static_cast<uint64_t>(value);
    }
    return true;
}

Error error(std::string message)
{
    return Error { std::move(message) };
}

// Declared ahead because parseLine calls it, and defined after parseLine in the same unnamed
// namespace.
Result parseCommand(const std::vector<std::string_view>& words);

}

std::string quoted(std::string_view word)
{
    // The limit counts bytes of the word, not of the result: an escaped byte takes four
    // characters.
    constexpr size_t longest = 64;
    std::string text = "\"";
    for (size_t i = 0; i < word.size() && i < longest; ++i) {
        // Unsigned, or a byte from 0x80 up could be negative and index outside the hex digits.
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            constexpr char hex[] = "0123456789abcdef";
            text += "\\x";
            text += hex[c >> 4];
            text += hex[c & 15];
        } else {
            text += static_cast<char>(c);
        }
    }
    if (word.size() > longest)
        text += "...";
    text += '"';
    return text;
}

Result parseLine(std::string_view line)
{
    std::vector<std::string_view> words = splitWords(line);
    // The empty test has to come first, as front() needs a word. A '#' starts a comment only at
    // the head of the line.
    if (words.empty() || words.front().front() == '#')
        return Command {};

    uint64_t ticksBefore = 0;
    if (words.front().front() == '+') {
        // In "+12 pause" the number is "12" and pause becomes the first word. In "+ 12" nothing
        // follows the plus, so it is refused.
        Number ticks = parseNumber("+", words.front().substr(1), maxTicks);
        if (!ticks.error.empty())
            return error(ticks.error);
        if (words.size() < 2)
            return error("+: needs a command after the ticks");
        ticksBefore = ticks.value;
        words.erase(words.begin());
    }
    Result result = parseCommand(words);
    if (auto* command = std::get_if<Command>(&result))
        command->ticksBefore = ticksBefore;
    return result;
}

namespace {

// Needs at least one word; parseLine sees to that before and after it removes the prefix.
Result parseCommand(const std::vector<std::string_view>& words)
{

    std::string_view name = words.front();
    if (name == "rand") {
        if (words.size() < 2)
            return error("rand: missing value");
        Command command;
        command.kind = Kind::Rand;
        command.values.reserve(words.size() - 1);
        for (size_t i = 1; i < words.size(); ++i) {
            // The limit is the largest int32_t, so the cast below keeps the value.
            Number number = parseNumber(name, words[i], 2147483647);
            if (!number.error.empty())
                return error(number.error);
            command.values.push_back(static_cast<int32_t>(number.value));
        }
        return command;
    }

    if (name == "check" || name == "end") {
        if (words.size() < 3)
            return error(std::string(name) + ": needs a tick count and a digest");
        if (words.size() > 3)
            return error(std::string(name) + ": unexpected argument " + quoted(words[3]));
        Number tick = parseNumber(name, words[1], maxTicks);
        if (!tick.error.empty())
            return error(tick.error);
        Command command;
        command.kind = name == "check" ? Kind::Check : Kind::End;
        command.number = tick.value;
        if (!parseDigest(words[2], command.digest))
            return error(std::string(name) + ": " + quoted(words[2]) + " is not a digest (16 hexadecimal digits)");
        return command;
    }

    for (const Grammar& rule : grammar) {
        if (name != rule.name)
            continue;
        Command command;
        command.kind = rule.kind;
        // Counts the command's own name, and so is also the index of the first word too many: for
        // "state now" it is 1, and "now" is quoted.
        size_t allowed = rule.argument.empty() ? 1 : 2;
        if (words.size() > allowed)
            return error(std::string(name) + ": unexpected argument " + quoted(words[allowed]));
        if (rule.argument.empty())
            return command;
        if (words.size() < 2) {
            if (!rule.argumentOptional)
                return error(std::string(name) + ": missing " + std::string(rule.argument));
            // A plain "tick" means one tick.
            command.number = 1;
            return command;
        }
        if (rule.kind == Kind::Render) {
            // The path is one word, taken as it stands; a name with a space in it was refused
            // above as an extra argument.
            command.path = std::string(words[1]);
            return command;
        }
        Number number = parseNumber(name, words[1], rule.max);
        if (!number.error.empty())
            return error(number.error);
        command.number = number.value;
        return command;
    }
    return error("unknown command " + quoted(name));
}

}

}
