/*
 * Drives the shell's keyboard, gamepad, focus and dialog handling from end to end: each test calls
 * load(), feeds in key events, virtual pad buttons, window activation or dialogs, and checks what
 * comes out. With RecordingView as the game view, the outcome is the exact list of key codes and
 * commands that arrived; with ZDGameView it is the phase GameState reads from the real game.
 * load() has to come before the accessors, which look everything up through m_interface. Some
 * reactions come only with a turn of the event loop, so several checks call processEvents() first.
 */
#include "Shell/Window/FieldSigns.h"
#include "Platform/Bundle.h"
#include "Shell/Window/GameState.h"
#include "Platform/Field/GameViewHost.h"
#include "Shell/Input/Gamepads.h"
#include "Platform/Image.h"
#include "Platform/Interface/MainInterface.h"
#include "Shell/Settings/Preferences.h"
#include "Shell/Conventions/ConventionsFeature.h"
#include "Shell/Window/HelpMenu.h"
#include "Shell/Settings/SettingsFeature.h"
#include "Shell/Window/WindowFeature.h"
#include "Platform/Timer.h"
#include "Platform/ViewClass.h"
#include "tests/shell/VirtualPad.h"
#include "Source/ZDGameView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using Action = KeyBindings::Action;

// A top view that keeps the keys and commands that reach it.
class RecordingView : public View {
public:
    // Keys and commands share one list, so a test also checks their order relative to each other,
    // for instance "pauseGame:" arriving between two key codes.
    std::vector<std::string> events;

    void keyDown(const KeyEvent& event) override { events.push_back("down " + std::to_string(event.keyCode())); }
    void keyUp(const KeyEvent& event) override { events.push_back("up " + std::to_string(event.keyCode())); }
    bool acceptsFirstResponder() override { return true; }
    // Only these two outlet names are accepted; the displays themselves are not kept, since no
    // test looks at a score.
    bool connectOutlet(const std::string& name, NumberDisplay*) override { return name == "scoreDisplay" || name == "livesDisplay"; }
    // These are the two commands the pad's Start and Back buttons lead to, so both can turn up in
    // events.
    bool respondsToAction(const std::string& action) const override { return action == "newGame:" || action == "pauseGame:"; }
    bool performAction(const std::string& action, Object*) override
    {
        events.push_back(action);
        return true;
    }
};

// Runs during static initialisation, before any test, so that the class name load() writes into
// the .ui text can already be looked up when the interface is built.
const bool registered = ViewClass::registerClass("RecordingView", [] { return new RecordingView; });

// The real main window with the shell's window, conventions, settings and Help attached in the
// program's order, settings in a scratch folder, and the game view of the given class.
class ControlsFeature : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before load() creates anything that could read settings. The environment and the
        // main bundle's resource path belong to the whole process, so TearDown undoes both for the
        // tests that follow.
        setenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit().constData(), 1);
        m_resources = Bundle::mainBundle()->resourcePath();
        Bundle::mainBundle()->setResourcePath(ROCKFIELD_RESOURCE_DIR);
    }
    void TearDown() override
    {
        // The window and its views go first, while the named images and the resource folder they
        // were loaded with are still in place; the pool is drained after that.
        m_interface.reset();
        Image::forgetNamedImages();
        AutoreleasePool::drain();
        Bundle::mainBundle()->setResourcePath(m_resources);
        unsetenv("XDG_CONFIG_HOME");
    }

    void load(const char* viewClass)
    {
        QFile file(QStringLiteral(ROCKFIELD_RESOURCE_DIR "/MainWindow.ui"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The view's class is just text in the .ui file, so swapping that one string makes the
        // loader build another class while the rest of the window stays as shipped. For
        // "ZDGameView" the text comes out unchanged.
        QByteArray contents = file.readAll().replace("<string>ZDGameView</string>", QByteArray("<string>") + viewClass + "</string>");
        QString path = m_folder.filePath(QStringLiteral("MainWindow.ui"));
        QFile variant(path);
        ASSERT_TRUE(variant.open(QIODevice::WriteOnly));
        variant.write(contents);
        variant.close();
        m_interface = std::make_unique<MainInterface>();
        std::string error;
        ASSERT_TRUE(m_interface->load(path.toStdString(), error)) << error;
        auto* window = qobject_cast<QMainWindow*>(m_interface->window());
        ASSERT_NE(window, nullptr);
        ShellHooks::MainWindowParts parts { window, window->menuBar(), m_interface->gameViewHost(), m_interface.get(), nullptr };
        // Attached first because its result carries the phase and the View menu that the
        // conventions and settings below are given.
        WindowFeature shown = WindowFeature::attach(parts, new FieldSigns(parts.host));
        ConventionsFeature::attach(parts, shown.phase);
        // The two folder paths point into m_devices rather than the machine's own device folders,
        // so a pad really plugged into the test machine does not decide whether the pads start.
        SettingsFeature::attach(parts, { nullptr, window->findChild<QMenu*>(QStringLiteral("gameMenu")), shown.viewMenu, shown.phase, m_devices.filePath(QStringLiteral("dev")), m_devices.filePath(QStringLiteral("sys")) });
        HelpMenu::add(window, window->menuBar(), m_interface->gameViewHost());
        // Most tests never show the window, so no focus event would come from the window system;
        // the host is told by hand that it has the focus.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(host(), &focusIn);
    }

    // A pad's node among the input devices, with a pad's buttons as the kernel lists them: the
    // pads then start. (The pad played is SDL's own virtual one.)
    void plugInPad()
    {
        QDir root(m_devices.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("dev")) && root.mkpath(QStringLiteral("sys/event0/device/capabilities")));
        QFile keys(root.filePath(QStringLiteral("sys/event0/device/capabilities/key")));
        ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
        // Words of 64 bits in hexadecimal, highest first. With five words the first covers bits
        // 256 to 319; its lowest set bit is 48, and 256 + 48 = 304 = 0x130, the first of a pad's
        // buttons.
        keys.write("7fdb000000000000 0 0 0 0\n");
        QFile node(root.filePath(QStringLiteral("dev/event0")));
        ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    }

    GameViewHost* host() const { return m_interface->gameViewHost(); }
    Preferences* preferences() const { return m_interface->window()->findChild<Preferences*>(); }
    Gamepads* pads() const { return m_interface->window()->findChild<Gamepads*>(); }
    // Null when the window was loaded with ZDGameView, so only tests that load RecordingView may
    // use it.
    RecordingView* recording() const { return dynamic_cast<RecordingView*>(host()->view()); }

    // sendEvent hands the event straight to the host and returns once it is handled, so a test can
    // read the outcome on its next line without the window being shown or active.
    void key(QEvent::Type type, int qtKey)
    {
        QKeyEvent event(type, qtKey, Qt::NoModifier);
        QCoreApplication::sendEvent(host(), &event);
    }
    void windowEvent(QEvent::Type type)
    {
        QEvent event(type);
        QCoreApplication::sendEvent(m_interface->window(), &event);
    }

    QTemporaryDir m_config;
    QTemporaryDir m_folder;
    QTemporaryDir m_devices; // the input devices the pads look at (none unless plugInPad)
    std::string m_resources;
    ManualRunLoop m_runLoop;
    std::unique_ptr<MainInterface> m_interface;
};

TEST_F(ControlsFeature, BoundKeysReachTheGameAsItsOwnFourCodes)
{
    load("RecordingView");
    ASSERT_NE(preferences(), nullptr);
    KeyBindings keys;
    std::string refusal;
    ASSERT_TRUE(keys.bind(Action::Fire, 1, Qt::Key_A, refusal));
    ASSERT_TRUE(keys.bind(Action::TurnLeft, 0, Qt::Key_Z, refusal));
    preferences()->setKeys(keys);

    for (int qtKey : { Qt::Key_A, Qt::Key_Z, Qt::Key_Left, Qt::Key_Space }) {
        key(QEvent::KeyPress, qtKey);
        key(QEvent::KeyRelease, qtKey);
    }
    // A in fire's second slot gives 49 and Z gives 123. Z took the left arrow's place, so the
    // arrow now arrives as 65535, the code for a key bound to nothing. Space still gives 49, since
    // binding A to slot 1 left slot 0 alone.
    EXPECT_EQ(recording()->events, (std::vector<std::string> { "down 49", "up 49", "down 123", "up 123", "down 65535", "up 65535", "down 49", "up 49" }));
}

TEST_F(ControlsFeature, PadsReachTheGameAsItsKeyCodesAndCommandsAndStopAtTheBack)
{
    // Plugged in before the program starts: seen once the pads start, after the window's
    // first picture (here, as soon as events are handled: the window is not shown).
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // The pad is attached before load(), so the program finds it already there instead of seeing
    // it arrive.
    int index = attachVirtualPad();
    ASSERT_GE(index, 0) << SDL_GetError();
    plugInPad();
    load("RecordingView");
    ASSERT_NE(pads(), nullptr);
    EXPECT_EQ(pads()->padCount(), 0u) << "not started before the window is up";
    QCoreApplication::processEvents();
    ASSERT_EQ(pads()->padCount(), 1u);
    // The test's own handle on the pad, used only to set its buttons; the program reads the same
    // device through Gamepads.
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    auto button = [&](SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(pad, button, down);
        // Polling by hand makes each change seen at once and separately, without waiting for the
        // timer; two changes between polls could otherwise merge or cancel out.
        pads()->poll();
    };

    button(SDL_CONTROLLER_BUTTON_A, true);
    button(SDL_CONTROLLER_BUTTON_A, false);
    button(SDL_CONTROLLER_BUTTON_START, true);
    button(SDL_CONTROLLER_BUTTON_BACK, true);
    button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    windowEvent(QEvent::WindowDeactivate);
    button(SDL_CONTROLLER_BUTTON_B, true);
    windowEvent(QEvent::WindowActivate);
    button(SDL_CONTROLLER_BUTTON_B, false);
    button(SDL_CONTROLLER_BUTTON_B, true);
    // Left was still held when the window went to the back, so its "up 123" comes from the
    // deactivation. B pressed at the back sends nothing, and neither does its release after the
    // window returns; only the fresh press gives "down 126".
    EXPECT_EQ(recording()->events, (std::vector<std::string> { "down 49", "up 49", "pauseGame:", "newGame:", "down 123", "up 123", "down 126" }));

    // Held on the keyboard and the pad at once: up when the second lets go, either way round.
    recording()->events.clear();
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    key(QEvent::KeyPress, Qt::Key_Right);
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    key(QEvent::KeyRelease, Qt::Key_Right);
    key(QEvent::KeyPress, Qt::Key_Right);
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    key(QEvent::KeyRelease, Qt::Key_Right);
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    // The pad still holds thrust (B): the keyboard's up arrow coming up leaves it held.
    key(QEvent::KeyPress, Qt::Key_Up);
    key(QEvent::KeyRelease, Qt::Key_Up);
    // Each press is passed on, but a release only when neither device holds the code. In the first
    // round the pad lets go first, so the keyboard's release gives "up 124"; in the second it is
    // the other way round. The last "down 126" has no "up", as B is still held.
    EXPECT_EQ(recording()->events, (std::vector<std::string> { "down 124", "down 124", "up 124", "down 124", "down 124", "up 124", "down 126" }));

    // Pulled out, the pad lets go of the thrust it still held.
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    pads()->poll();
    EXPECT_EQ(recording()->events.back(), "up 126");
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST_F(ControlsFeature, TheGamePausesAtTheBackOnlyIfAskedAndPadsAreReadFasterWhileItRuns)
{
    load("ZDGameView");
    // Looks at the view afresh on each call, so it gives the phase at the moment of the check.
    auto phase = [this] { return GameState::of(host()->view()).phase; };
    EXPECT_EQ(pads()->pollInterval(), Gamepads::idlePollMilliseconds);
    m_interface->perform("newGame:");
    ASSERT_EQ(phase(), GameState::Phase::Running);
    // The window's signs look at the game once the command is over.
    QCoreApplication::processEvents();
    EXPECT_EQ(pads()->pollInterval(), Gamepads::pollMilliseconds);
    // Pausing at the back is off unless the player asks for it: with untouched settings the game
    // runs on.
    windowEvent(QEvent::WindowDeactivate);
    EXPECT_EQ(phase(), GameState::Phase::Running);

    preferences()->setPauseWhenInactive(true);
    // Brings the window to the front first, so that the deactivation after it is a real change and
    // now meets the new setting.
    windowEvent(QEvent::WindowActivate);
    windowEvent(QEvent::WindowDeactivate);
    EXPECT_EQ(phase(), GameState::Phase::Paused);
    QCoreApplication::processEvents();
    EXPECT_EQ(pads()->pollInterval(), Gamepads::idlePollMilliseconds);
    // Already paused: going to the back again does not resume it.
    windowEvent(QEvent::WindowActivate);
    windowEvent(QEvent::WindowDeactivate);
    EXPECT_EQ(phase(), GameState::Phase::Paused);
}


using Phase = GameState::Phase;

TEST_F(ControlsFeature, DialogsPauseTheGameAndResumeOnlyAGameTheyPaused)
{
    load("ZDGameView");
    auto phase = [this] { return GameState::of(host()->view()).phase; };
    QDialog first(m_interface->window());
    QDialog second(m_interface->window());
    // Hiding is followed by a round of events before the phase is checked, whereas the pause on
    // opening is checked straight after show().
    auto close = [](QDialog& dialog) {
        dialog.hide();
        QCoreApplication::processEvents();
    };

    first.show();
    close(first);
    EXPECT_EQ(phase(), Phase::Idle) << "a dialog at the title starts nothing";

    m_interface->perform("newGame:");
    first.show();
    EXPECT_EQ(phase(), Phase::Paused) << "opened in play";
    second.show();
    close(first);
    EXPECT_EQ(phase(), Phase::Paused) << "another dialog is still open";
    close(second);
    EXPECT_EQ(phase(), Phase::Running) << "the last dialog closed";

    m_interface->perform("pauseGame:");
    first.show();
    close(first);
    EXPECT_EQ(phase(), Phase::Paused) << "paused before the dialog: it stays paused";

    // pauseGame: is a toggle, so this call resumes the game left paused above, and the one after
    // show() resumes the game the dialog paused.
    m_interface->perform("pauseGame:");
    first.show();
    m_interface->perform("pauseGame:");
    close(first);
    EXPECT_EQ(phase(), Phase::Running) << "resumed by the player meanwhile: the dialog gives back nothing";
    first.show();
    m_interface->perform("newGame:");
    close(first);
    EXPECT_EQ(phase(), Phase::Running) << "a new game meanwhile (a replay's, say) is not paused by the dialog's close";
}

TEST_F(ControlsFeature, PPauseEscapeAndReturnDoWhatPlayersExpectUnlessBoundToTheGame)
{
    load("ZDGameView");
    QWidget* window = m_interface->window();
    window->show();
    // Unlike the other tests, this one needs a window that is really active and a host with real
    // focus. The window system grants both in its own time, hence the wait, and the test stops
    // here if they do not come.
    QApplication::setActiveWindow(window);
    host()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window && host()->hasFocus(); }));
    auto phase = [this] { return GameState::of(host()->view()).phase; };
    // Reaches a real game over by using up the lives one by one, so the phase changes through the
    // game's own code.
    auto gameOver = [this] {
        RunLoop::deliver([this] {
            auto* game = dynamic_cast<ZDGameView*>(host()->view());
            while (game->lives() > 0)
                game->nextLife();
        });
    };

    struct Row {
        const char* name;
        Phase before;
        int key;
        Phase after;
    };
    // The title row has to stay first, since any later row would already have started a game. The
    // others can follow in any order, because the loop below brings the game to their `before`
    // phase.
    const Row rows[] = {
        { "Return at the title starts a game", Phase::Idle, Qt::Key_Return, Phase::Running },
        { "Enter after a game over starts one", Phase::Over, Qt::Key_Enter, Phase::Running },
        { "Return in play does nothing", Phase::Running, Qt::Key_Return, Phase::Running },
        { "P pauses", Phase::Running, Qt::Key_P, Phase::Paused },
        { "P resumes", Phase::Paused, Qt::Key_P, Phase::Running },
        { "Pause pauses", Phase::Running, Qt::Key_Pause, Phase::Paused },
        { "Escape pauses", Phase::Running, Qt::Key_Escape, Phase::Paused },
        { "Escape does not resume", Phase::Paused, Qt::Key_Escape, Phase::Paused },
    };
    // The unbound pass comes first: the bindings set in the second pass are not taken back, and
    // would swallow the keys.
    for (bool bound : { false, true }) {
        if (bound) {
            // Every one of those keys the game's own: they steer the ship and nothing else.
            KeyBindings keys;
            std::string refusal;
            for (auto [action, key] : { std::pair { Action::Fire, Qt::Key_Return }, { Action::Thrust, Qt::Key_P }, { Action::TurnLeft, Qt::Key_Pause },
                     { Action::TurnRight, Qt::Key_Escape }, { Action::Fire, Qt::Key_Enter } })
                ASSERT_TRUE(keys.bind(action, KeyBindings::keysPerAction, key, refusal)) << refusal;
            preferences()->setKeys(keys);
        }
        for (const Row& row : rows) {
            if (row.before == Phase::Over) {
                // A game over needs a game to lose, so a new one is started whatever the phase
                // was.
                m_interface->perform("newGame:");
                gameOver();
            } else if (row.before != Phase::Idle && (phase() == Phase::Idle || phase() == Phase::Over)) {
                m_interface->perform("newGame:");
            }
            if (row.before == Phase::Paused && phase() == Phase::Running)
                m_interface->perform("pauseGame:");
            // The phase is prepared with commands, never with the keys under test. "Pause pauses",
            // for example, leaves the game paused, and this toggle sets it running again for
            // "Escape pauses".
            if (row.before == Phase::Running && phase() == Phase::Paused)
                m_interface->perform("pauseGame:");
            if (row.before == Phase::Idle && phase() != Phase::Idle)
                continue; // the title comes only once, before the first game
            ASSERT_EQ(phase(), row.before) << row.name;
            QTest::keyClick(host(), static_cast<Qt::Key>(row.key));
            // `after` holds only while the key is free. Once bound, the phase must stay at
            // `before`: P on a running game leaves it running instead of pausing it.
            EXPECT_EQ(phase(), bound ? row.before : row.after) << row.name << (bound ? ", but the key is bound to the game" : "");
        }
    }
}

}
