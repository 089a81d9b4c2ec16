/*
 * Feeds argument lists to CommandLine::read and checks the three things a caller sees: the status
 * returned, the text on stdout and the text on stderr. An empty status means the program goes on
 * to start; 0 ends it after help or version, and 2 after a refusal. The table-driven test covers
 * these outcomes, while the last test checks that an accepted value reaches the option's own
 * handler, through the string the handler writes.
 */
#include "Platform/Start/CommandLine.h"
#include "Platform/Start/ShellHooks.h"

#include <gtest/gtest.h>

namespace {

std::string seedTaken;

// The table of an option of the kind a shell feature adds: a value that must be a number.
const std::vector<ShellHooks::Option> options = { { "--test-seed", "N", "a test's own option",
    [](const std::string& value, std::string& error) {
        // The empty check is needed on its own: find_first_not_of finds nothing in an empty
        // string, so "--test-seed=" would otherwise pass as a number.
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
            // Only the reason goes here. The reader puts the option's name before it, as the case
            // expecting "--test-seed: not a number: many" shows.
            error = "not a number: " + value;
            return false;
        }
        seedTaken = value;
        return true;
    } } };

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // std::nullopt when reading lets the program go on.
    std::optional<int> status;
    const char* stderrHas; // empty: nothing on stderr
    const char* stdoutHas;
};

class CommandLineRead : public testing::TestWithParam<Case> {};

TEST_P(CommandLineRead, EndsOrGoesOnAsTheArgumentsSay)
{
    const Case& c = GetParam();
    std::vector<std::string> arguments = { "rockfield" };
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::optional<int> status = CommandLine::read(arguments, options);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    if (*c.stderrHas) {
        EXPECT_NE(err.find(c.stderrHas), std::string::npos) << err;
        // rfind from position 0 can match only at the very start, so this asks that the message
        // begin with the program's name.
        EXPECT_EQ(err.rfind("rockfield: ", 0), 0u) << err;
        // An argument quoted raw could break the message in two: "--bad\nline" must come out with
        // its newline written as \x0a, which leaves just the one that ends the message.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
    } else {
        EXPECT_EQ(err, "");
    }
    if (*c.stdoutHas)
        EXPECT_NE(out.find(c.stdoutHas), std::string::npos) << out;
    else
        EXPECT_EQ(out, "");
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineRead,
    testing::Values(Case { "none", {}, std::nullopt, "", "" },
        Case { "help", { "--help" }, 0, "", "--test-seed N  a test's own option" },
        Case { "version", { "--version" }, 0, "", "rockfield " },
        Case { "help_wins_over_what_follows", { "--help", "--nonsense" }, 0, "", "Usage: rockfield" },
        Case { "unknown_long_option", { "--nonsense" }, 2, "unknown option --nonsense", "" },
        Case { "unknown_short_option", { "-x" }, 2, "unknown option -x", "" },
        Case { "a_file_is_not_taken", { "game.txt" }, 2, "unexpected argument game.txt", "" },
        Case { "an_unknown_option_after_a_good_one", { "--test-seed", "5", "--nonsense" }, 2, "unknown option --nonsense", "" },
        Case { "control_characters_are_escaped", { "--bad\nline" }, 2, "--bad\\x0aline", "" },
        Case { "qt_options_pass_with_their_values", { "-platform", "offscreen", "--display", ":3", "-style=fusion", "-reverse" },
            std::nullopt, "", "" },
        Case { "qt_option_without_its_value", { "-display" }, 2, "-display needs a value", "" },
        Case { "shell_option_with_value", { "--test-seed", "42" }, std::nullopt, "", "" },
        Case { "shell_option_joined_value", { "--test-seed=7" }, std::nullopt, "", "" },
        Case { "shell_option_missing_value", { "--test-seed" }, 2, "--test-seed needs a value (N)", "" },
        Case { "shell_option_refuses_its_value", { "--test-seed", "many" }, 2, "--test-seed: not a number: many", "" },
        Case { "version_takes_no_value", { "--version=2" }, 2, "unknown option --version=2", "" }),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CommandLine, AShellOptionHandsItsValueOver)
{
    // The cases above store 42 and 7 here when they run in the same process, so a value left over
    // must not pass for this one.
    seedTaken.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(CommandLine::read({ "rockfield", "--test-seed=1234" }, options), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(seedTaken, "1234");
}

}
