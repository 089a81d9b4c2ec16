/*
 * Checks how a player's key choices become the table from Qt keys to 16-bit game codes. The tests
 * start from a fresh KeyBindings, change it by slot through bind and unbind or by text through
 * setText, and read the result as a key list, a table or text. A refused change must return false
 * and leave the object equal to what it was before.
 */
#include "Shell/Input/KeyBindings.h"

#include <Qt>
#include <gtest/gtest.h>

namespace {

using Action = KeyBindings::Action;

TEST(KeyBindings, DefaultsAreTheArrowsAndSpaceAndGiveTheGamesFourCodes)
{
    KeyBindings keys;
    // The table runs from key to code, so two keys of one action are two entries with the same
    // code.
    EXPECT_EQ(keys.table(), (std::map<int, uint16_t> { { Qt::Key_Left, 123 }, { Qt::Key_Right, 124 }, { Qt::Key_Up, 126 }, { Qt::Key_Space, 49 } }));
    EXPECT_EQ(keys.text(Action::Fire), "Space");
}

TEST(KeyBindings, AnActionTakesTwoKeysAtMostAndStillGivesItsOwnCode)
{
    KeyBindings keys;
    std::string refusal;
    ASSERT_TRUE(keys.bind(Action::Fire, 1, Qt::Key_A, refusal)) << refusal;
    ASSERT_TRUE(keys.bind(Action::TurnLeft, 0, Qt::Key_Z, refusal)) << refusal;
    EXPECT_EQ(keys.keys(Action::Fire), (std::vector<int> { Qt::Key_Space, Qt::Key_A }));
    EXPECT_EQ(keys.table().at(Qt::Key_A), 49);
    EXPECT_EQ(keys.table().at(Qt::Key_Z), 123);
    EXPECT_EQ(keys.table().count(Qt::Key_Left), 0u); // replaced, no longer a game key

    // A third key takes the second slot's place.
    ASSERT_TRUE(keys.bind(Action::Fire, 2, Qt::Key_S, refusal)) << refusal;
    EXPECT_EQ(keys.keys(Action::Fire), (std::vector<int> { Qt::Key_Space, Qt::Key_S }));
    // Emptying slot 0 of { Space, S } leaves no gap in the text: it reads "S" alone.
    keys.unbind(Action::Fire, 0);
    EXPECT_EQ(keys.text(Action::Fire), "S");
}

TEST(KeyBindings, AKeyThatIsAnotherActionsOrNoGameKeyIsRefusedAndNothingChanges)
{
    struct Case {
        const char* what;
        Action action;
        int key;
        const char* says;
    };
    const Case cases[] = {
        { "another action's key", Action::Thrust, Qt::Key_Space, "Space is already the key for Fire" },
        { "the action's own other key", Action::Fire, Qt::Key_Space, "already a key for Fire" },
        { "Control alone", Action::Fire, Qt::Key_Control, "menus" },
        { "Alt alone", Action::Thrust, Qt::Key_Alt, "menus" },
        { "Tab", Action::TurnLeft, Qt::Key_Tab, "Tab" },
        { "no key", Action::TurnLeft, 0, "no name" },
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so that equality with a default KeyBindings shows the
        // refusal changed nothing.
        KeyBindings keys;
        std::string refusal;
        EXPECT_FALSE(keys.bind(c.action, 1, c.key, refusal)) << c.what;
        EXPECT_NE(refusal.find(c.says), std::string::npos) << c.what << ": " << refusal;
        EXPECT_EQ(keys, KeyBindings()) << c.what;
    }
}

TEST(KeyBindings, TextRoundTripsAndWrongTextChangesNothing)
{
    KeyBindings keys;
    std::string refusal;
    ASSERT_TRUE(keys.setText(Action::Thrust, "Up, W", refusal)) << refusal;
    EXPECT_EQ(keys.keys(Action::Thrust), (std::vector<int> { Qt::Key_Up, Qt::Key_W }));
    // The comma also separates the names in "Up, W", so a lone "," must be read as a key and not
    // as two empty names.
    ASSERT_TRUE(keys.setText(Action::Fire, ",", refusal)) << refusal; // the comma key itself
    EXPECT_EQ(keys.keys(Action::Fire), (std::vector<int> { Qt::Key_Comma }));
    KeyBindings before = keys;
    // Thrust holds Up and W by now, so "Up, W, S" fails for its third key and "Left" for belonging
    // to TurnLeft.
    for (const char* wrong : { "", "Up, W, S", "Ctrl+X", "Nonsense", "Left" /* TurnLeft's */ }) {
        EXPECT_FALSE(keys.setText(Action::Thrust, wrong, refusal)) << wrong;
        EXPECT_EQ(keys, before) << wrong;
    }
}

}
