#pragma once

#include "Shell/Window/GameState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class FieldSigns;
class GamePhaseWatch;
class GameViewHost;
class QAbstractButton;
class QAction;
class QLabel;
class QMainWindow;

// Shows the game's state around and over the field: the window's title, the Pause button
// ("Resume" while paused), the Pause menu item checked while paused, the "Paused", "Game
// Over" and "Replay" signs, and the panel's level (the game view has no display for it) and,
// before the first game, no count of ships, as the game's state is announced (GamePhaseWatch).
class StateIndicators : public QObject {
    Q_OBJECT

public:
    // The field's signs are handed by the wiring; with none, nothing is shown over the field.
    StateIndicators(QMainWindow* window, GameViewHost* host, GamePhaseWatch* phase, FieldSigns* signs);

private:
    void keepSignsClear(const GameState& state);
    void show(const GameState& state);
    void showSigns(const GameState& state);
    QString shortcutFor(const char* action, const QString& otherwise) const;

    QPointer<QWidget> m_window; // a QMainWindow; held as a QWidget, which it still is while it is destroyed
    QPointer<GameViewHost> m_host;
    QPointer<FieldSigns> m_signs; // the field's, made by the wiring
    QString m_title;
    std::vector<QPointer<QAction>> m_pauseItems;
    std::vector<std::pair<QPointer<QAbstractButton>, QString>> m_pauseButtons; // with the file's text
    QPointer<QLabel> m_livesDisplay;
    QPointer<QLabel> m_levelDisplay;
};
