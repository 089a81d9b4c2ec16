#pragma once

#include <QObject>
#include <QPointer>

class GamePhaseWatch;
class GameViewHost;
class MainInterface;
class QAction;
class QWidget;

// The keys players expect of a game, beside the menus' own shortcuts: P and Pause pause and
// resume, Escape pauses a game in play (where it does not leave full screen or a replay
// first), Return and Enter start a new game from the title and after a game over. A key the
// player bound to the game is the game's and does none of these; F1 (Help, Keys) gives way to
// a binding the same way.
class ConventionKeys : public QObject {
    Q_OBJECT

public:
    // Where the game stands is asked of its owner (phase).
    ConventionKeys(QWidget* window, GameViewHost* host, MainInterface* interface, GamePhaseWatch* phase);

    // Whether the key is one of these conventions' (or F1's).
    static bool isConventionKey(int qtKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addKeys(QWidget* window, const QList<QKeySequence>& keys);
    bool boundToTheGame(int qtKey) const;
    void startFromTheTitle();

    QPointer<GameViewHost> m_host;
    QPointer<GamePhaseWatch> m_phase; // the window's
    MainInterface* m_interface; // not owned
};
