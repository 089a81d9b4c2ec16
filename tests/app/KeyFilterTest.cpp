/*
 * Checks how Qt key presses and releases become the game's key codes and key-ups. Each test feeds
 * its own KeyFilter a sequence of calls and compares the code that comes back, or nullopt where no
 * key-up is due. The filter remembers which keys are down and under which code, so the order of
 * press, release, setTable and releaseAll decides every result.
 */
#include "Platform/Field/KeyFilter.h"

#include <Qt>
#include <gtest/gtest.h>

namespace {

constexpr uint16_t other = KeyFilter::otherKey;

TEST(KeyFilter, GameKeysHaveTheirCodesAndEveryOtherKeyNone)
{
    struct Case {
        int qtKey;
        uint16_t code;
    };
    const Case cases[] = {
        { Qt::Key_Space, 49 }, { Qt::Key_Left, 123 }, { Qt::Key_Right, 124 }, { Qt::Key_Up, 126 },
        { Qt::Key_Down, other }, { Qt::Key_A, other }, { Qt::Key_1, other }, { Qt::Key_Return, other },
        { Qt::Key_Control, other }, { Qt::Key_Shift, other }, { Qt::Key_Escape, other }, { 0, other },
        { Qt::Key_unknown, other },
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyFilter::keyCodeFor(c.qtKey), c.code) << "Qt key " << c.qtKey;
    // No stray key may look like one of the game's four.
    for (int key = 0; key < 0x2000; ++key) {
        if (key != Qt::Key_Space) {
            EXPECT_NE(KeyFilter::keyCodeFor(key), 49);
        }
    }
    // Qt numbers its non-character keys, such as Escape and the arrows, from 0x01000000, so this
    // range takes in all three arrows excluded below.
    for (int key = 0x01000000; key < 0x01000200; ++key) {
        uint16_t code = KeyFilter::keyCodeFor(key);
        if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up) {
            EXPECT_EQ(code, other) << "Qt key " << key;
        }
    }
}

TEST(KeyFilter, RepeatsArriveAsKeyDownsWithoutTheirReleases)
{
    KeyFilter keys;
    EXPECT_EQ(keys.press(Qt::Key_Left), 123);
    // The window system's repeat: a release and a press, both marked as repeats.
    EXPECT_EQ(keys.release(Qt::Key_Left, true), std::nullopt);
    EXPECT_EQ(keys.press(Qt::Key_Left), 123);
    EXPECT_EQ(keys.release(Qt::Key_Left, true), std::nullopt);
    EXPECT_EQ(keys.press(Qt::Key_Left), 123);
    EXPECT_TRUE(keys.isHeld(Qt::Key_Left));
    EXPECT_EQ(keys.release(Qt::Key_Left, false), std::optional<uint16_t>(123));
    EXPECT_FALSE(keys.isHeld(Qt::Key_Left));
    // The real release has already taken the key off the held set, so it can't come up a second
    // time here.
    EXPECT_TRUE(keys.releaseAll().empty());
}

TEST(KeyFilter, OnlyKeysPressedHereComeUp)
{
    KeyFilter keys;
    // Pressed while another window had the keyboard.
    EXPECT_EQ(keys.release(Qt::Key_Space, false), std::nullopt);
    keys.press(Qt::Key_Space);
    EXPECT_EQ(keys.release(Qt::Key_Space, false), std::optional<uint16_t>(49));
    EXPECT_EQ(keys.release(Qt::Key_Space, false), std::nullopt);
}

TEST(KeyFilter, LosingTheKeyboardLetsEveryHeldKeyUpOnce)
{
    KeyFilter keys;
    keys.press(Qt::Key_Up);
    keys.press(Qt::Key_Left);
    keys.press(Qt::Key_Space);
    keys.press(Qt::Key_A);
    keys.press(Qt::Key_B);
    keys.press(Qt::Key_Left); // a repeat adds nothing
    keys.release(Qt::Key_Space, false);
    // Codes come in the order the keys went down. Space is missing because it was released, and
    // otherKey appears twice because A and B are held separately although they share that code.
    EXPECT_EQ(keys.releaseAll(), (std::vector<uint16_t> { 126, 123, other, other }));
    EXPECT_TRUE(keys.releaseAll().empty());
    // A real release that arrives after releaseAll finds nothing held, so the game gets no second
    // key-up.
    EXPECT_EQ(keys.release(Qt::Key_Up, false), std::nullopt);
    // Two other keys are two held keys: each comes up by its own release.
    keys.press(Qt::Key_A);
    keys.press(Qt::Key_B);
    EXPECT_EQ(keys.release(Qt::Key_A, false), std::optional<uint16_t>(other));
    EXPECT_EQ(keys.releaseAll(), (std::vector<uint16_t> { other }));
}

TEST(KeyFilter, TwoKeysBoundToOneActionHoldItUntilTheLastComesUp)
{
    KeyFilter keys;
    // setTable replaces the whole table and doesn't add to it, so Up loses its default 126.
    keys.setTable({ { Qt::Key_Left, 123 }, { Qt::Key_A, 123 }, { Qt::Key_Space, 49 } });
    EXPECT_EQ(keys.codeFor(Qt::Key_Up), other); // no longer a game key
    EXPECT_EQ(keys.press(Qt::Key_Left), 123);
    EXPECT_EQ(keys.press(Qt::Key_A), 123); // a press of its own, with its own sound
    // A still holds 123, so letting go of Left must not end the action.
    EXPECT_EQ(keys.release(Qt::Key_Left, false), std::nullopt);
    EXPECT_EQ(keys.release(Qt::Key_A, false), std::optional<uint16_t>(123));

    keys.press(Qt::Key_Left);
    keys.press(Qt::Key_A);
    keys.press(Qt::Key_Space);
    // Three held keys give two key-ups: Left and A share 123, which is listed once, unlike
    // otherKey.
    EXPECT_EQ(keys.releaseAll(), (std::vector<uint16_t> { 123, 49 }));
}

TEST(KeyFilter, AKeyComesUpAsTheCodeItWentDownAsWhenTheBindingsChange)
{
    KeyFilter keys;
    EXPECT_EQ(keys.press(Qt::Key_Space), 49);
    keys.setTable({ { Qt::Key_Space, 126 } });
    EXPECT_EQ(keys.press(Qt::Key_Space), 49); // a repeat of the press that went down
    EXPECT_EQ(keys.release(Qt::Key_Space, false), std::optional<uint16_t>(49));
    // Only a press made after the release picks up the new binding.
    EXPECT_EQ(keys.press(Qt::Key_Space), 126);
}

}
