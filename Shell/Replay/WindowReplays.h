#pragma once

#include "Records/FinishedGame.h"
#include "Records/Recorder.h"
#include "Shell/Replay/ReplayStore.h"
#include "Shell/Replay/ReplayWriter.h"
#include "Shell/Replay/WindowPlayer.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GamePhaseWatch;
class GameViewHost;
class MainInterface;
class QMainWindow;
class QAction;

// The replays of the window: every game played in it is recorded and its replay written to
// the data folder when it ends, and the game kept is handed to the owner of the game's state,
// who announces it; a replay can be watched in the field (the owner is told: the "Replay"
// sign over it), and meanwhile nothing is recorded.
class WindowReplays : public QObject, public EventObserver {
    Q_OBJECT

public:
    // What the high-score table names, asked before each prune; none when the table cannot
    // be read, and then nothing is pruned. With no table at all only the newest are kept.
    using NamesInUse = std::function<std::optional<QSet<QString>>()>;

    // The owner of the game's state hears of each replay and each game kept; it may be none.
    WindowReplays(QMainWindow* window, GameViewHost* host, MainInterface* interface, GamePhaseWatch* phase);
    ~WindowReplays() override;

    void setNamesInUse(NamesInUse names);

    // Plays the replay file in the field; false with one line why not.
    bool watch(const QString& path, std::string& error);
    void watch(Replay::Recording recording);
    bool watching() const { return m_player != nullptr; }
    ReplayStore& store() { return m_store; }

    // Ends the game being recorded, if any (the program ends).
    void finishRecording();

    void commandWillRun(const std::string& action) override;

private:
    void gameEnded(const Recorder::Game& game);
    // Has the ended games' replays written, out of the tick that ended them and off the
    // window's thread; each game is handed to the owner once its replay is written.
    void keepEnded();
    void kept(FinishedGame finished, const std::optional<QString>& name, const std::string& error);
    void replayDone(const WindowPlayer::Result& result);
    void startRecording();
    ZDGameView* gameView() const;

    QPointer<GameViewHost> m_host;
    MainInterface* m_interface; // not owned
    QPointer<GamePhaseWatch> m_phase; // the window's
    ReplayStore m_store;
    ReplayWriter m_writer { m_store };
    std::vector<std::pair<Recorder::Game, QDateTime>> m_ended; // with when, not yet kept
    NamesInUse m_namesInUse;
    std::optional<Recorder> m_recorder;
    std::unique_ptr<WindowPlayer> m_player;
    QAction* m_stopItem { nullptr };
    bool m_saidNotKept { false };
};
