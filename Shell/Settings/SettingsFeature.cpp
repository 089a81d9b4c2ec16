#include "Shell/Settings/SettingsFeature.h"

#include "Platform/Start/AfterFirstFrame.h"
#include "Shell/Window/GamePhaseWatch.h"
#include "Shell/Window/GameState.h"
#include "Platform/Field/GameViewHost.h"
#include "Shell/Input/Gamepads.h"
#include "Platform/Interface/MainInterface.h"
#include "Platform/Audio/MixerSoundOutput.h"
#include "Shell/Settings/Preferences.h"
#include "Shell/Settings/PreferencesDialog.h"
#include "Shell/Settings/SoundMenu.h"
#include "Shell/Window/ViewMenu.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <cstdio>

namespace {

// What the window going to the back or coming to the front means for the controls.
class WindowActivity : public QObject {
public:
    WindowActivity(const ShellHooks::MainWindowParts& parts, GamePhaseWatch* phase, Preferences* preferences, Gamepads* pads)
        : QObject(parts.window)
        , m_phase(phase)
        , m_interface(parts.interface)
        , m_preferences(preferences)
        , m_pads(pads)
    {
        parts.window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window also goes to the back while it is destroyed, its children gone first.
        if (event->type() == QEvent::WindowDeactivate) {
            if (m_pads)
                m_pads->setEnabled(false);
            if (m_preferences && m_preferences->pauseWhenInactive() && m_phase && m_phase->now().phase == GameState::Phase::Running)
                m_interface->perform("pauseGame:");
        } else if (event->type() == QEvent::WindowActivate && m_pads) {
            m_pads->setEnabled(true);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<GamePhaseWatch> m_phase; // the window's: asked whether a game runs
    MainInterface* m_interface; // not owned
    QPointer<Preferences> m_preferences; // siblings, both the window's
    QPointer<Gamepads> m_pads;
};

void addPreferencesItem(const ShellHooks::MainWindowParts& parts, QMenu* gameMenu, Preferences* preferences)
{
    auto* action = new QAction(QObject::tr("Pre&ferences…"), parts.window);
    action->setObjectName(QStringLiteral("actionPreferences"));
    action->setShortcut(QKeySequence(QObject::tr("Ctrl+,")));
    action->setMenuRole(QAction::PreferencesRole);
    QPointer<PreferencesDialog> dialog;
    QObject::connect(action, &QAction::triggered, parts.window, [window = parts.window, preferences, dialog]() mutable {
        if (!dialog)
            dialog = new PreferencesDialog(preferences, window);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    });
    // In the Game menu, before Quit; in the Sound menu if the interface file has no Game menu.
    QMenu* menu = gameMenu ? gameMenu : parts.window->findChild<QMenu*>(QStringLiteral("soundMenu"));
    if (!menu)
        return;
    QList<QAction*> items = menu->actions();
    QAction* before = nullptr;
    for (QAction* item : items) {
        if (item->isSeparator())
            before = item;
    }
    menu->insertAction(before, action);
    if (before)
        menu->insertSeparator(action);
}

void keepViewChoices(ViewMenu* view, Preferences* preferences)
{
    if (!view)
        return;
    view->setPixelExact(preferences->pixelExact());
    QObject::connect(view, &ViewMenu::pixelExactChanged, preferences, &Preferences::setPixelExact);
    QObject::connect(view, &ViewMenu::fullScreenChanged, preferences, &Preferences::setFullScreen);
    view->setEffects(preferences->effects());
    QObject::connect(view, &ViewMenu::effectsChanged, preferences, &Preferences::setEffects);
    // Full screen once the window is shown, so that leaving it finds the window's own size.
    if (preferences->fullScreen())
        QTimer::singleShot(0, view, [view] { view->setFullScreen(true); });
}

// The window goes where the player left it, before it is first shown.
void restoreWindowPlace(QMainWindow* window, const Preferences* preferences)
{
    if (!preferences->windowGeometry().isEmpty())
        window->restoreGeometry(preferences->windowGeometry());
}

void keepWindowPlace(const ShellHooks::MainWindowParts& parts, Preferences* preferences)
{
    QPointer<QMainWindow> window = parts.window;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, preferences, [window, preferences] {
        if (window && !window->isFullScreen())
            preferences->setWindowGeometry(window->saveGeometry());
    });
}

}

// The settings file is read once, when the window is placed; the window keeps what was read.
Preferences* SettingsFeature::place(QMainWindow* window)
{
    auto* preferences = new Preferences(Preferences::defaultPath(), window);
    restoreWindowPlace(window, preferences);
    return preferences;
}

void SettingsFeature::attach(const ShellHooks::MainWindowParts& parts, const Uses& uses)
{
    Preferences* preferences = uses.placed;
    if (!preferences) {
        preferences = new Preferences(Preferences::defaultPath(), parts.window);
        restoreWindowPlace(parts.window, preferences);
    }
    new SoundMenu(parts.menuBar, preferences, parts.speakers);
    addPreferencesItem(parts, uses.gameMenu, preferences);

    QPointer<GameViewHost> host = parts.host;
    host->setGameKeys(preferences->keys().table());
    QObject::connect(preferences, &Preferences::keysChanged, host, [host, preferences] { host->setGameKeys(preferences->keys().table()); });

    MainInterface* interface = parts.interface;
    auto* pads = new Gamepads(
        [host](uint16_t code, bool down) {
            if (host)
                host->sendGameKey(code, down);
        },
        [interface](Gamepads::Command command) { interface->perform(command == Gamepads::Command::Pause ? "pauseGame:" : "newGame:"); },
        parts.window);
    // SDL's game controller support takes a few milliseconds to start, and SDL's libraries
    // some megabytes: after the window's first picture, and only once a pad is there. A pad
    // already plugged in is seen then, one plugged in later when it comes.
    QPointer<Gamepads> starting = pads;
    afterFirstFrame(parts.host, [starting, devices = uses.inputDevices, classes = uses.inputClasses] {
        if (!starting)
            return;
        starting->startWhenAPadIsThere(
            [](const std::string& reason) {
                // No reason: SDL itself is missing, which has been said.
                if (!reason.empty())
                    std::fprintf(stderr, "rockfield: no game controllers (%s); the keyboard plays\n", reason.c_str());
            },
            devices, classes);
    });
    new WindowActivity(parts, uses.phase, preferences, pads);

    // While a game runs the sound driver stays ready, so that a press opens the device at once,
    // and pads are read about every tick.
    if (GamePhaseWatch* phase = uses.phase) {
        MixerSoundOutput* speakers = parts.speakers;
        QObject::connect(phase, &GamePhaseWatch::stateChanged, pads, [speakers, pads](const GameState& state) {
            bool running = state.phase == GameState::Phase::Running;
            pads->setGameRunning(running);
            if (speakers)
                speakers->setGameRunning(running);
        });
    }

    keepViewChoices(uses.viewMenu, preferences);
    keepWindowPlace(parts, preferences);
}
