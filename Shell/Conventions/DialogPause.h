#pragma once

#include "Platform/EventObserver.h"
#include "Shell/Window/GameState.h"

#include <QObject>
#include <QPointer>
#include <QSet>

class GamePhaseWatch;
class GameViewHost;
class MainInterface;
class QWidget;

// A dialog of the main window (High Scores, Preferences, About, Keys, the name dialog) opened
// while a game or a replay runs pauses it, with the player's own command; once the last such
// dialog has closed the game plays on, but only if the dialogs paused it and nothing paused,
// resumed or started a game meanwhile: a game paused before stays paused.
class DialogPause : public QObject, private EventObserver {
    Q_OBJECT

public:
    // Where the game stands is asked of its owner (phase).
    DialogPause(QWidget* window, GameViewHost* host, MainInterface* interface, GamePhaseWatch* phase);
    ~DialogPause() override;

    // Whether the game stands paused by the dialogs now.
    bool pausedTheGame() const { return m_paused; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isDialogOfTheWindow(QObject* object) const;
    GameState::Phase phase() const;
    void opened(QWidget* dialog);
    void closed(QWidget* dialog);
    void resumeIfStillOurs();
    void commandWillRun(const std::string& action) override;

    QPointer<QWidget> m_window;
    QPointer<GameViewHost> m_host;
    QPointer<GamePhaseWatch> m_phase; // the window's
    MainInterface* m_interface; // not owned
    QSet<QWidget*> m_open; // compared only, never touched: a dialog may be gone by then
    bool m_paused { false };
    bool m_sending { false };
};
