#include "Shell/Input/Gamepads.h"
#include "tests/shell/VirtualPad.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// One call of the key callback. The defaulted comparison lets whole vectors be checked at once, in
// order.
struct KeyEvent {
    uint16_t code;
    bool down;
    bool operator==(const KeyEvent&) const = default;
};

// Found by GoogleTest when a check fails, so that it prints "123 down" and not raw bytes.
std::ostream& operator<<(std::ostream& out, const KeyEvent& event)
{
    return out << event.code << (event.down ? " down" : " up");
}

// Pads made by SDL itself, in this process (VirtualPad.h).
class VirtualPads : public testing::Test {
protected:
    void SetUp() override
    {
        std::string reason;
        // No test here starts SDL itself, so this has to succeed before plugIn() can attach a pad.
        ASSERT_TRUE(m_pads.start(reason)) << reason;
    }
    void TearDown() override
    {
        // Handles are closed before their devices go. Indices close up after each removal, so
        // detaching index 0 again and again reaches every pad.
        for (SDL_Joystick* joystick : m_joysticks)
            SDL_JoystickClose(joystick);
        while (SDL_NumJoysticks() > 0)
            SDL_JoystickDetachVirtual(0);
    }

    // Plugs a pad in; gives its index among SDL's devices.
    SDL_Joystick* plugIn()
    {
        int index = attachVirtualPad();
        EXPECT_GE(index, 0) << SDL_GetError();
        // The index serves only to open the pad, since it can shift when another is removed; the
        // handle goes on naming the same one.
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        m_joysticks.push_back(joystick);
        // Lets Gamepads notice the new device, so that padCount() is right as soon as this
        // returns.
        m_pads.poll();
        return joystick;
    }
    void pullOut(SDL_Joystick* joystick)
    {
        // The ID is read first because the handle is no longer valid after the close. It finds the
        // pad again whatever its index is now: with two pads, removing the first moves the second
        // from 1 to 0.
        SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        // Taken off the list so that TearDown() does not close it a second time.
        std::erase(m_joysticks, joystick);
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == id)
                SDL_JoystickDetachVirtual(index);
        }
        m_pads.poll();
    }
    void button(SDL_Joystick* joystick, SDL_GameControllerButton button, bool down)
    {
        // The controller's button number is used directly as the joystick's, which holds only
        // while the virtual pad has its buttons in the controller's order. The axes below depend
        // on the same.
        SDL_JoystickSetVirtualButton(joystick, button, down ? SDL_PRESSED : SDL_RELEASED);
        m_pads.poll();
    }
    void axis(SDL_Joystick* joystick, SDL_GameControllerAxis axis, int16_t value)
    {
        SDL_JoystickSetVirtualAxis(joystick, axis, value);
        m_pads.poll();
    }
    std::vector<KeyEvent> taken()
    {
        std::vector<KeyEvent> keys;
        keys.swap(m_keys);
        return keys;
    }

    std::vector<KeyEvent> m_keys;
    std::vector<Gamepads::Command> m_commands;
    // Declared after the two logs its callbacks write to, so it is destroyed before them and can
    // still report on its way out.
    Gamepads m_pads { [this](uint16_t code, bool down) { m_keys.push_back({ code, down }); },
        [this](Gamepads::Command command) { m_commands.push_back(command); } };
    std::vector<SDL_Joystick*> m_joysticks;
};

TEST_F(VirtualPads, EachControlGivesItsKeyCodeDownAndUp)
{
    SDL_Joystick* pad = plugIn();
    ASSERT_EQ(m_pads.padCount(), 1u);
    EXPECT_TRUE(m_pads.isPolling());

    struct Button {
        SDL_GameControllerButton button;
        uint16_t code;
    };
    for (Button b : { Button { SDL_CONTROLLER_BUTTON_DPAD_LEFT, 123 }, Button { SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 124 },
             Button { SDL_CONTROLLER_BUTTON_A, 49 }, Button { SDL_CONTROLLER_BUTTON_B, 126 } }) {
        button(pad, b.button, true);
        button(pad, b.button, false);
        // Taking the log in each round leaves it empty for the next, so a stray event shows up
        // against the control that caused it.
        EXPECT_EQ(taken(), (std::vector<KeyEvent> { { b.code, true }, { b.code, false } })) << "button " << b.button;
    }

    // A virtual trigger's whole range is SDL's half: at rest it is at its lowest.
    struct Axis {
        SDL_GameControllerAxis axis;
        int16_t value;
        int16_t rest;
        uint16_t code;
    };
    // Sticks rest at 0 and triggers at -32768, so each row carries its own rest value; returning a
    // trigger to 0 would leave it half pulled.
    for (Axis a : { Axis { SDL_CONTROLLER_AXIS_LEFTX, -32768, 0, 123 }, Axis { SDL_CONTROLLER_AXIS_LEFTX, 32767, 0, 124 },
             Axis { SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, -32768, 49 }, Axis { SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, -32768, 126 } }) {
        axis(pad, a.axis, a.value);
        axis(pad, a.axis, a.rest);
        EXPECT_EQ(taken(), (std::vector<KeyEvent> { { a.code, true }, { a.code, false } })) << "axis " << a.axis << " at " << a.value;
    }

    // A stick near its middle or held still past half way sends nothing more.
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -6000);
    // Of these values -20000 is the first past half way (16384), so it gives the one down. At
    // -25000 nothing changes, -10000 is still beyond a quarter (8192), and 0 gives the up. The gap
    // between the two limits keeps a stick wavering near one of them from sending a run of
    // presses.
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -20000);
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -25000);
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -10000); // not yet back under a quarter
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    EXPECT_EQ(taken(), (std::vector<KeyEvent> { { 123, true }, { 123, false } }));
    // The other stick, the shoulders and the face buttons left over are none of the game's.
    axis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    button(pad, SDL_CONTROLLER_BUTTON_X, true);
    button(pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    EXPECT_TRUE(taken().empty());

    // Commands come with the press alone: Start going down and up gives a single Pause.
    button(pad, SDL_CONTROLLER_BUTTON_START, true);
    button(pad, SDL_CONTROLLER_BUTTON_START, false);
    button(pad, SDL_CONTROLLER_BUTTON_BACK, true);
    EXPECT_EQ(m_commands, (std::vector<Gamepads::Command> { Gamepads::Command::Pause, Gamepads::Command::NewGame }));
}

TEST_F(VirtualPads, TwoControlsOfOneActionArePressesEachAndComeUpWithTheLast)
{
    SDL_Joystick* pad = plugIn();
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    axis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    button(pad, SDL_CONTROLLER_BUTTON_A, false);
    axis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    // A and the right trigger both mean 49. Each press is reported, but A's release is silent
    // because the trigger still holds the code.
    EXPECT_EQ(taken(), (std::vector<KeyEvent> { { 49, true }, { 49, true }, { 49, false } }));
}

TEST_F(VirtualPads, PullingAPadOutLetsGoOfAllItHeld)
{
    SDL_Joystick* pad = plugIn();
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    // Drops the three presses, so that only the releases are compared below.
    taken();
    pullOut(pad);
    std::vector<KeyEvent> released = taken();
    // Sorted because the order in which held codes are let go does not matter here.
    std::sort(released.begin(), released.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.code < b.code; });
    EXPECT_EQ(released, (std::vector<KeyEvent> { { 49, false }, { 123, false }, { 126, false } }));
    EXPECT_EQ(m_pads.padCount(), 0u);
    // With no pad there is nothing to read until the devices change.
    EXPECT_FALSE(m_pads.isPolling());
}

TEST_F(VirtualPads, TwoPadsPlayAtOnceAndACodeHeldOnBothComesUpWhenBothLetGo)
{
    SDL_Joystick* first = plugIn();
    SDL_Joystick* second = plugIn();
    ASSERT_EQ(m_pads.padCount(), 2u);
    button(first, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    button(second, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    button(second, SDL_CONTROLLER_BUTTON_B, true);
    button(first, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    // The first pad's release of 124 is missing from the list because the second pad still holds
    // it.
    EXPECT_EQ(taken(), (std::vector<KeyEvent> { { 124, true }, { 124, true }, { 126, true } }));
    // The second pad was the last to hold 124 and the only one to hold 126, so both come up with
    // its removal.
    pullOut(second);
    std::vector<KeyEvent> released = taken();
    std::sort(released.begin(), released.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.code < b.code; });
    EXPECT_EQ(released, (std::vector<KeyEvent> { { 124, false }, { 126, false } }));
    button(first, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(taken(), (std::vector<KeyEvent> { { 49, true } }));
}

TEST_F(VirtualPads, AWindowAtTheBackTakesNothingFromThePads)
{
    SDL_Joystick* pad = plugIn();
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    // Lets go of Left, which was held. Its real release further down therefore adds no second up,
    // and A and Start are ignored.
    m_pads.setEnabled(false);
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    button(pad, SDL_CONTROLLER_BUTTON_START, true);
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    EXPECT_EQ(taken(), (std::vector<KeyEvent> { { 123, true }, { 123, false } }));
    EXPECT_TRUE(m_commands.empty());
    m_pads.setEnabled(true);
    // A was pressed while disabled and never reported, so its release is silent too; only a new
    // press counts.
    button(pad, SDL_CONTROLLER_BUTTON_A, false);
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(taken(), (std::vector<KeyEvent> { { 49, true } }));
}

// A scratch folder of input devices and the kernel's words for each: what keys and absolute
// axes each device has, as /sys/class/input gives them (hexadecimal words of 64 bits, the
// highest first).
class InputDevices : public testing::Test {
protected:
    QString devices() const { return m_root.filePath(QStringLiteral("dev")); }
    QString classes() const { return m_root.filePath(QStringLiteral("sys")); }
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("dev")));
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("sys")));
    }
    // A device of that name; its keys and axes unless it has no words at all (they cannot be
    // read).
    void add(const QString& name, const char* keys, const char* axes = "0")
    {
        if (keys) {
            QString folder = classes() + QLatin1Char('/') + name + QStringLiteral("/device/capabilities");
            ASSERT_TRUE(QDir().mkpath(folder));
            for (auto [file, words] : { std::pair { "/key", keys }, std::pair { "/abs", axes } }) {
                QFile written(folder + QLatin1String(file));
                ASSERT_TRUE(written.open(QIODevice::WriteOnly));
                written.write(words);
                written.write("\n");
            }
        }
        QFile node(devices() + QLatin1Char('/') + name);
        ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    }
    QTemporaryDir m_root;
};

// A keyboard, a mouse, a power button and a touchpad load nothing; a pad's south button
// (0x130), a joystick's trigger (0x120), a pad's extra buttons (0x2c0), a stick's two axes
// alone, a joystick's own node, or a device whose keys cannot be read does.
TEST_F(InputDevices, OnlyADeviceThatMayBeAPadCounts)
{
    struct Case {
        const char* name;
        const char* keys; // none: unreadable
        bool pad;
        const char* axes = "0";
    };
    const Case cases[] = {
        { "event0", "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe", false }, // keyboard
        { "event1", "1f0000 0 0 0 0", false }, // mouse: BTN_LEFT and on, 0x110
        { "event2", "10000000000000 0", false }, // power button (0x74)
        { "event3", "7fdb000000000000 0 0 0 0", true }, // pad: 0x130 to 0x13e
        { "event4", "ffff00000000 0 0 0 0", true }, // joystick: 0x120 to 0x12f
        { "event5", "f 0 0 0 0 0 0 0 0 0 0 0", true }, // extra buttons only: 0x2c0 to 0x2c3
        { "event6", nullptr, true },
        { "event7", "420 10000 0 0 0 0", false, "3" }, // touchpad: BTN_TOOL_FINGER, BTN_TOUCH, X and Y
        { "event8", "0", true, "3" }, // a stick with no buttons a pad has
        { "event9", "0", false, "1" }, // one axis alone
        { "js0", "0", true },
    };
    EXPECT_FALSE(Gamepads::mayHoldAPad(devices(), classes())) << "an empty folder";
    EXPECT_FALSE(Gamepads::mayHoldAPad(devices() + QStringLiteral("/none"), classes())) << "no folder";
    for (const Case& c : cases) {
        QDir(devices()).removeRecursively();
        QDir().mkpath(devices());
        add(QStringLiteral("event0"), cases[0].keys);
        add(QString::fromLatin1(c.name), c.keys, c.axes);
        EXPECT_EQ(Gamepads::mayHoldAPad(devices(), classes()), c.pad) << c.name;
    }
}

// SDL is started only when a pad comes, and the pad is read then: the devices folder is
// watched, not polled.
TEST_F(InputDevices, APadPluggedInLaterStartsThePadsAndIsRead)
{
    add(QStringLiteral("event0"), "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe");
    std::vector<uint16_t> downs;
    int failures = 0;
    Gamepads pads([&downs](uint16_t code, bool down) {
        if (down)
            downs.push_back(code);
    },
        [](Gamepads::Command) { });
    pads.startWhenAPadIsThere([&failures](const std::string&) { ++failures; }, devices(), classes());
    EXPECT_FALSE(pads.isStarted()) << "a keyboard alone started SDL's pads";
    EXPECT_FALSE(pads.isPolling());

    add(QStringLiteral("event3"), "7fdb000000000000 0 0 0 0");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pads.isStarted() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(pads.isStarted());
    EXPECT_EQ(failures, 0);
    // The pad itself is made by SDL, now that its pads are started (the node above is not one
    // SDL can open).
    int index = attachVirtualPad();
    ASSERT_GE(index, 0) << SDL_GetError();
    pads.poll();
    ASSERT_EQ(pads.padCount(), 1u);

    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    pads.poll();
    EXPECT_EQ(downs, std::vector<uint16_t> { 49 });
    SDL_JoystickClose(joystick);
    while (SDL_NumJoysticks() > 0)
        SDL_JoystickDetachVirtual(0);
}

}
