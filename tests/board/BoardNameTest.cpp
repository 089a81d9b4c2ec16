#include "tools/board/BoardName.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* label;
    std::string given;
    std::string kept;
};

void PrintTo(const NameCase& nameCase, std::ostream* out)
{
    *out << nameCase.label;
}

class BoardNameCleaning : public testing::TestWithParam<NameCase> {
};

TEST_P(BoardNameCleaning, KeepsWhatEveryoneCanReadAndNothingThatReordersIt)
{
    EXPECT_EQ(boardName(GetParam().given), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Names, BoardNameCleaning,
    testing::Values(NameCase { "Plain", "Ann", "Ann" },
        NameCase { "ControlsBecomeSpaces", "\x01" "A\x1bnn\x7f\t", "A nn" },
        NameCase { "RightToLeftOverrideGoes", "\u202E" "evil\u202C", "evil" },
        NameCase { "IsolatesAndZeroWidthGo", "A\u2066n\u200Bn\u2069", "A n n" },
        NameCase { "ByteOrderMarkGoes", "\uFEFF" "Ann", "Ann" },
        NameCase { "C1ControlsGo", "Ann\u0085\u009B", "Ann" },
        NameCase { "LettersOfOtherScriptsStay", "Zoë \u05E9\u05DC\u05D5\u05DD", "Zoë \u05E9\u05DC\u05D5\u05DD" },
        NameCase { "InvalidBytesGo", "A\xff\xc0nn", "Ann" },
        NameCase { "AtMostFortyCharacters", std::string(10 * 1024, 'x'), std::string(40, 'x') },
        NameCase { "FortyCountedInCharactersNotBytes", [] { std::string s; for (int i = 0; i < 5000; ++i) s += "é"; return s; }(),
            [] { std::string s; for (int i = 0; i < 40; ++i) s += "é"; return s; }() },
        NameCase { "NothingVisibleIsNoName", "\u202E \x01\u200B", "" }),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

}
