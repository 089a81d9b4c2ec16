#include "Platform/Random.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Seeded {
    const char* name;
    uint32_t seed;
};

class RandomSeeds : public testing::TestWithParam<Seeded> {
protected:
    void TearDown() override { Random::clearQueue(); }
};

}

// The game's own generator gives, seed for seed, what the C library's srand and rand gave it
// before: every replay and seed recorded then means the same game now. Only the GNU C
// library's generator is the one it follows.
TEST_P(RandomSeeds, GivesTheCLibrarysValues)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "the C library here is not the GNU one";
#endif
    constexpr int draws = 3'000'000;
    uint32_t seed = GetParam().seed;
    std::srand(seed);
    Random::srand(seed);
    for (int i = 0; i < draws; ++i) {
        int expected = std::rand();
        int32_t drawn = Random::rand();
        if (drawn != expected)
            FAIL() << "draw " << i << " after seed " << seed << ": " << drawn << ", the C library's " << expected;
    }
    EXPECT_EQ(Random::seed(), seed);
    EXPECT_EQ(Random::drawsSinceSeed(), static_cast<uint64_t>(draws));
}

// Whatever else in the program draws from the C library, or seeds it, the game's draws go on
// as they would have.
TEST_P(RandomSeeds, IsMovedByNoOneElse)
{
    uint32_t seed = GetParam().seed;
    Random::srand(seed);
    std::vector<int32_t> alone;
    for (int i = 0; i < 1000; ++i)
        alone.push_back(Random::rand());

    Random::srand(seed);
    for (int i = 0; i < 1000; ++i) {
        std::srand(static_cast<unsigned>(i));
        for (int j = 0; j < i % 13; ++j)
            std::rand();
        ASSERT_EQ(Random::rand(), alone[i]) << "draw " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSeeds,
    testing::Values(Seeded { "Zero", 0 }, Seeded { "One", 1 }, Seeded { "Two", 2 }, Seeded { "Seven", 7 },
        Seeded { "HighestPositive", 2147483647u }, Seeded { "LowestNegative", 2147483648u }, Seeded { "Highest", 4294967295u },
        Seeded { "ClockLike", 1736421u }),
    [](const auto& info) { return std::string(info.param.name); });
