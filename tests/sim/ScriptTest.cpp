/*
 * Checks the parser of script lines, which turns one line into either a command or an error with a
 * message. Two tables hold the lines it must accept, with the fields they give, and the lines it
 * must refuse, with the exact message. The remaining tests cover how odd bytes and long words are
 * shown in a message, and feed the parser 20000 lines of pseudo-random pieces and bytes, where the
 * only demand is a command or a printable message.
 */
#include "Records/Script.h"

#include <gtest/gtest.h>

namespace {

// The fields a line should give. The test compares all four for each row, so a command that takes
// no path or values must leave them empty. The digest and the ticks before a command have no
// column and are checked after the table.
struct GoodLine {
    const char* line;
    Script::Kind kind;
    uint64_t number;
    std::vector<int32_t> values;
    std::string path;
};

struct BadLine {
    const char* line;
    const char* message;
};

}

TEST(ScriptLine, ReadsEveryCommandAndItsArgument)
{
    using Script::Kind;
    // A bare "tick" means 1, "007" is decimal 7 and not octal, and a carriage return at the end
    // counts as blank, so lines ending in CR LF are read too. In "+12 down 49" the number is the
    // key code 49; the 12 goes into ticksBefore.
    const GoodLine table[] = {
        { "", Kind::Skip, 0, {}, "" },
        { " \t \r", Kind::Skip, 0, {}, "" },
        { "# a comment", Kind::Skip, 0, {}, "" },
        { "   #indented tick x", Kind::Skip, 0, {}, "" },
        { "seed 0", Kind::Seed, 0, {}, "" },
        { "seed 4294967295", Kind::Seed, 4294967295u, {}, "" },
        { "rand 7", Kind::Rand, 0, { 7 }, "" },
        { "rand 0  2147483647\t12", Kind::Rand, 0, { 0, 2147483647, 12 }, "" },
        { "new", Kind::New, 0, {}, "" },
        { "  pause  ", Kind::Pause, 0, {}, "" },
        { "down 49", Kind::Down, 49, {}, "" },
        { "up 65535", Kind::Up, 65535, {}, "" },
        { "tick", Kind::Tick, 1, {}, "" },
        { "tick 0", Kind::Tick, 0, {}, "" },
        { "tick 007\r", Kind::Tick, 7, {}, "" },
        { "tick 1000000000", Kind::Tick, 1000000000, {}, "" },
        { "state", Kind::State, 0, {}, "" },
        { "render out/frame.png", Kind::Render, 0, {}, "out/frame.png" },
        { "replay 1", Kind::Replay, 1, {}, "" },
        { "draws 100000000", Kind::Draws, 100000000, {}, "" },
        { "check 500 0123456789abcdef", Kind::Check, 500, {}, "" },
        { "end 0 ffffffffffffffff", Kind::End, 0, {}, "" },
        { "+12 down 49", Kind::Down, 49, {}, "" },
    };
    for (const GoodLine& row : table) {
        SCOPED_TRACE(row.line);
        Script::Result result = Script::parseLine(row.line);
        // The message is only evaluated when the check fails, and then the result does hold an
        // error, so this std::get does not throw.
        ASSERT_TRUE(std::holds_alternative<Script::Command>(result)) << std::get<Script::Error>(result).message;
        const auto& command = std::get<Script::Command>(result);
        EXPECT_EQ(command.kind, row.kind);
        EXPECT_EQ(command.number, row.number);
        EXPECT_EQ(command.values, row.values);
        EXPECT_EQ(command.path, row.path);
    }
    auto digest = [](const char* line) { return std::get<Script::Command>(Script::parseLine(line)).digest; };
    // Sixteen hexadecimal digits fill the 64 bits exactly, with the first digit highest.
    EXPECT_EQ(digest("check 1 0123456789abcdef"), 0x0123456789abcdefull);
    EXPECT_EQ(digest("end 1 ffffffffffffffff"), ~0ull);
    auto ticksBefore = [](const char* line) { return std::get<Script::Command>(Script::parseLine(line)).ticksBefore; };
    EXPECT_EQ(ticksBefore("+12 down 49"), 12u);
    // Blanks may stand before the plus sign, and a tab may part the ticks from the command. An
    // explicit 0 gives the same as no prefix at all.
    EXPECT_EQ(ticksBefore("  +0\tpause"), 0u);
    EXPECT_EQ(ticksBefore("tick 3"), 0u);
}

TEST(ScriptLine, NamesWhatIsWrongWithABadLine)
{
    // Not a number and out of range are told apart: "-2" is a whole number below the range, while
    // "-" and "+3" are no numbers at all. Digits too many for 64 bits must still be called out of
    // range, not wrap round to a small value. A # begins a comment only at the start of a line, so
    // "new#" is one unknown word. Quotes and backslashes from the line are escaped in the message.
    const BadLine table[] = {
        { "jump", "unknown command \"jump\"" },
        { "NEW", "unknown command \"NEW\"" },
        { "new#", "unknown command \"new#\"" },
        { "tick x", "tick: \"x\" is not a whole number" },
        { "tick 1.5", "tick: \"1.5\" is not a whole number" },
        { "tick +3", "tick: \"+3\" is not a whole number" },
        { "tick 0x10", "tick: \"0x10\" is not a whole number" },
        { "tick -", "tick: \"-\" is not a whole number" },
        { "tick -2", "tick: \"-2\" is out of range (0 to 1000000000)" },
        { "tick 1000000001", "tick: \"1000000001\" is out of range (0 to 1000000000)" },
        { "tick 99999999999999999999999", "tick: \"99999999999999999999999\" is out of range (0 to 1000000000)" },
        { "tick 1 2", "tick: unexpected argument \"2\"" },
        { "seed", "seed: missing seed" },
        { "seed -1", "seed: \"-1\" is out of range (0 to 4294967295)" },
        { "seed 4294967296", "seed: \"4294967296\" is out of range (0 to 4294967295)" },
        { "rand", "rand: missing value" },
        { "rand 1 x 3", "rand: \"x\" is not a whole number" },
        { "rand 2147483648", "rand: \"2147483648\" is out of range (0 to 2147483647)" },
        { "down", "down: missing key code" },
        { "up 65536", "up: \"65536\" is out of range (0 to 65535)" },
        { "new game", "new: unexpected argument \"game\"" },
        { "state now", "state: unexpected argument \"now\"" },
        { "pause 1", "pause: unexpected argument \"1\"" },
        { "render", "render: missing file name" },
        { "render a.png b.png", "render: unexpected argument \"b.png\"" },
        { "tick \"\\", "tick: \"\\\"\\\\\" is not a whole number" },
        { "replay", "replay: missing version" },
        { "draws 100000001", "draws: \"100000001\" is out of range (0 to 100000000)" },
        { "check 500", "check: needs a tick count and a digest" },
        { "check 500 0123456789abcdef 1", "check: unexpected argument \"1\"" },
        { "end 1000000001 0123456789abcdef", "end: \"1000000001\" is out of range (0 to 1000000000)" },
        { "end 5 0123456789ABCDEF", "end: \"0123456789ABCDEF\" is not a digest (16 hexadecimal digits)" },
        { "check 5 123", "check: \"123\" is not a digest (16 hexadecimal digits)" },
        { "+5", "+: needs a command after the ticks" },
        { "+x new", "+: \"x\" is not a whole number" },
        { "+1000000001 new", "+: \"1000000001\" is out of range (0 to 1000000000)" },
        { "+3 jump", "unknown command \"jump\"" },
    };
    for (const BadLine& row : table) {
        SCOPED_TRACE(row.line);
        Script::Result result = Script::parseLine(row.line);
        ASSERT_TRUE(std::holds_alternative<Script::Error>(result));
        EXPECT_EQ(std::get<Script::Error>(result).message, row.message);
    }
}

TEST(ScriptLine, ShowsUnprintableBytesEscapedAndLongWordsCut)
{
    using namespace std::string_literals;
    auto message = [](std::string_view line) { return std::get<Script::Error>(Script::parseLine(line)).message; };
    // The s suffix keeps the zero byte in the string; a plain literal would end before it and the
    // line would be a good "tick 1".
    EXPECT_EQ(message("tick 1\x00"s), "tick: \"1\\x00\" is not a whole number");
    EXPECT_EQ(message("\xff\x1b[2J"), "unknown command \"\\xff\\x1b[2J\"");
    std::string longWord(100, 'z');
    // Of the 100 letters the first 64 are shown, and the dots mark the cut.
    EXPECT_EQ(message(longWord), "unknown command \"" + std::string(64, 'z') + "...\"");
}

// Any bytes give a command or a one-line, printable message: the parser is fed whatever a
// script file holds.
TEST(ScriptLine, AnyBytesGiveACommandOrAPrintableMessage)
{
    // Words the parser knows, blanks, signs and numbers just past 32 and 64 bits, so that some
    // lines get beyond the command name. The zero byte needs the counted constructor, since a
    // literal would give an empty string.
    const std::string pieces[] = { "tick", "seed", "rand", "down", "up", "render", "new", "state", "#", " ", "\t", "\r",
        "-", "+", "0", "9", "4294967296", "18446744073709551616", std::string(1, '\0'), "\xff", "\n", "x" };
    // A fixed start makes each run try the same lines, so a failure can be repeated.
    uint32_t random = 12345;
    // Unsigned arithmetic wraps at 32 bits by rule. The low bits of such a generator repeat after
    // few steps, which is why the uses below shift them away.
    auto next = [&random] { return random = random * 1103515245u + 12345u; };
    size_t commands = 0;
    size_t errors = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        // Gives 0 to 5 parts; a line of none is empty and counts as a command, of the Skip kind.
        int count = static_cast<int>(next() >> 16) % 6;
        for (int j = 0; j < count; ++j) {
            // The top bit decides between a piece from the list and a single byte of any value.
            if (next() >> 31)
                line += pieces[(next() >> 16) % std::size(pieces)];
            else
                line += static_cast<char>(next() >> 24);
        }
        Script::Result result = Script::parseLine(line);
        if (auto* error = std::get_if<Script::Error>(&result)) {
            ++errors;
            ASSERT_FALSE(error->message.empty());
            // Allows 0x20 to 0x7e, so line ends are refused too. Bytes from 0x80 up fail either
            // way: as a signed char they are negative, as an unsigned one too large.
            for (char c : error->message)
                ASSERT_TRUE(c >= 0x20 && c < 0x7f) << "in the message for " << testing::PrintToString(line);
        } else {
            ++commands;
        }
    }
    // Guards the test itself: if nearly all lines went one way, the other outcome would hardly
    // have been tried.
    EXPECT_GT(commands, 1000u);
    EXPECT_GT(errors, 1000u);
}
