/*
 * Plays a recorded game in the real window while a virtual controller is pressed, and checks that
 * only the pause gets through to it. SetUp loads the window, attaches the pad and wires Gamepads
 * so that game keys go to the host and commands to the interface. play then starts a WindowPlayer,
 * which leaves its result in m_result when the replay ends. Time moves by advanceBy on the manual
 * run loop, so the test decides at which tick a button changes.
 */
#include "Platform/Field/GameViewHost.h"
#include "Platform/Bundle.h"
#include "Shell/Input/Gamepads.h"
#include "Platform/Image.h"
#include "Platform/Interface/MainInterface.h"
#include "Records/ReplayFile.h"
#include "Platform/Timer.h"
#include "tests/shell/VirtualPad.h"
#include "Shell/Replay/WindowPlayer.h"
#include "Source/ZDGameView.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr int64_t tick = 30'000'000; // the game's timer, in nanoseconds

// The real window and game, a replay played in it, and a game controller on SDL's virtual
// joystick wired to the game view as the window wires every pad.
class ReplayPad : public testing::Test {
protected:
    void SetUp() override
    {
        // The resource path belongs to the shared main bundle, so it is kept here and put back in
        // TearDown for the tests that follow.
        m_resources = Bundle::mainBundle()->resourcePath();
        Bundle::mainBundle()->setResourcePath(ROCKFIELD_RESOURCE_DIR);
        std::string error;
        m_interface = std::make_unique<MainInterface>();
        ASSERT_TRUE(m_interface->load(ROCKFIELD_RESOURCE_DIR "/MainWindow.ui", error)) << error;
        GameViewHost* host = m_interface->gameViewHost();
        QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
        // The host is sent its focus event directly, so the test does not depend on the window
        // system giving it the focus.
        QCoreApplication::sendEvent(host, &focusIn);

        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        m_index = attachVirtualPad();
        ASSERT_GE(m_index, 0) << SDL_GetError();
        m_pads = std::make_unique<Gamepads>([host](uint16_t code, bool down) { host->sendGameKey(code, down); },
            [this](Gamepads::Command command) { m_interface->perform(command == Gamepads::Command::Pause ? "pauseGame:" : "newGame:"); });
        std::string reason;
        ASSERT_TRUE(m_pads->start(reason)) << reason;
        // A handle of the test's own, through which button() sets the buttons that Gamepads then
        // reads.
        m_pad = SDL_JoystickOpen(m_index);
        ASSERT_NE(m_pad, nullptr) << SDL_GetError();
        m_pads->poll();
        ASSERT_EQ(m_pads->padCount(), 1u);
    }
    // The order matters: the player and the pads were given the window's host, so they go before
    // the interface, and the joystick is closed and detached before its subsystem is shut down.
    // This also runs when SetUp stops at a failed ASSERT, which is why the pad and the index are
    // checked first.
    void TearDown() override
    {
        m_player.reset();
        m_pads.reset();
        if (m_pad)
            SDL_JoystickClose(m_pad);
        if (m_index >= 0)
            SDL_JoystickDetachVirtual(m_index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        m_interface.reset();
        Image::forgetNamedImages();
        AutoreleasePool::drain();
        Bundle::mainBundle()->setResourcePath(m_resources);
    }

    void play(const char* replay)
    {
        Replay::ReadResult read = Replay::readFile(replay);
        ASSERT_TRUE(std::holds_alternative<Replay::Recording>(read)) << std::get<std::string>(read);
        m_recording = std::get<Replay::Recording>(read);
        m_player = std::make_unique<WindowPlayer>(m_interface->gameViewHost(), m_interface.get(), m_recording,
            [this](const WindowPlayer::Result& result) { m_result = result; });
        m_player->start();
    }
    void button(SDL_GameControllerButton which, bool down)
    {
        SDL_JoystickSetVirtualButton(m_pad, which, down);
        // Polled at once, so that each press or release is seen by itself; a press and release set
        // between two polls could pass unnoticed.
        m_pads->poll();
    }
    // Null when the host's view is of another kind, so the test checks it before use.
    ZDGameView* game() { return dynamic_cast<ZDGameView*>(m_interface->gameViewHost()->view()); }

    std::string m_resources;
    // Declared before the interface, so it is built earlier and destroyed later than the window
    // that runs on it.
    ManualRunLoop m_runLoop;
    std::unique_ptr<MainInterface> m_interface;
    int m_index { -1 };
    SDL_Joystick* m_pad { nullptr };
    std::unique_ptr<Gamepads> m_pads;
    Replay::Recording m_recording;
    std::unique_ptr<WindowPlayer> m_player;
    std::optional<WindowPlayer::Result> m_result;
};

}

// A pad's turns, thrust and shots never reach a replay's game, as the keyboard's never do;
// its Start still pauses and resumes it, and the replay then plays on to its end as recorded.
TEST_F(ReplayPad, OnlyThePadsPauseReachesAReplay)
{
    play(ROCKFIELD_SIM_SCRIPTS "/game.replay");
    // 150 ticks of 30,000,000 ns are 4.5 seconds of game time.
    m_runLoop.advanceBy(150 * tick);
    ASSERT_FALSE(m_result) << "the replay ended at tick " << m_result->tick;
    for (auto control : { SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B })
        button(control, true);
    m_runLoop.advanceBy(150 * tick);
    for (auto control : { SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B })
        button(control, false);
    // This one stays down through the pause, the resuming and the rest of the replay, and is let
    // go only after the end.
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);

    button(SDL_CONTROLLER_BUTTON_START, true);
    button(SDL_CONTROLLER_BUTTON_START, false);
    ASSERT_NE(game(), nullptr);
    EXPECT_FALSE(game()->updateTimer()) << "the pad's Start did not pause the replay";
    // The replay stands still for these 100 ticks; they must not count in the final tick, which is
    // compared with the recording.
    m_runLoop.advanceBy(100 * tick);
    button(SDL_CONTROLLER_BUTTON_START, true);
    button(SDL_CONTROLLER_BUTTON_START, false);
    EXPECT_TRUE(game()->updateTimer()) << "the pad's Start did not resume the replay";

    // More than enough: 300 ticks were already played before the pause, so a whole length and 10
    // more is sure to pass the end.
    m_runLoop.advanceBy((m_recording.endTick + 10) * tick);
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    ASSERT_TRUE(m_result) << "the replay did not end";
    EXPECT_EQ(m_result->outcome, WindowPlayer::Outcome::Agreed) << "went otherwise at tick " << m_result->tick;
    EXPECT_EQ(m_result->tick, m_recording.endTick);
}
