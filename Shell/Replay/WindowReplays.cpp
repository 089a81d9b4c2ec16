#include "Shell/Replay/WindowReplays.h"

#include "Shell/Window/GamePhaseWatch.h"
#include "Platform/Field/GameViewHost.h"
#include "Platform/Interface/MainInterface.h"
#include "Shell/Replay/Trace.h"
#include "Source/ZDGameView.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <cstdio>

WindowReplays::WindowReplays(QMainWindow* window, GameViewHost* host, MainInterface* interface, GamePhaseWatch* phase)
    : QObject(window)
    , m_host(host)
    , m_interface(interface)
    , m_phase(phase)
    , m_store(ReplayStore::defaultFolder())
{
    Events::addObserver(this);
    startRecording();
    // The game being played when the program ends is kept too.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &WindowReplays::finishRecording);
}

WindowReplays::~WindowReplays()
{
    Events::removeObserver(this);
}

void WindowReplays::setNamesInUse(NamesInUse names)
{
    m_namesInUse = std::move(names);
}

ZDGameView* WindowReplays::gameView() const
{
    return m_host ? dynamic_cast<ZDGameView*>(m_host->view()) : nullptr;
}

void WindowReplays::commandWillRun(const std::string& action)
{
    // The sign of a replay that ended stays until the next game.
    if (action == "newGame:" && !m_player && m_phase)
        m_phase->setReplay(GameState::Replay::None);
}

void WindowReplays::startRecording()
{
    if (ZDGameView* game = gameView())
        m_recorder.emplace(*game, [this](const Recorder::Game& played) { gameEnded(played); });
}

void WindowReplays::finishRecording()
{
    if (m_recorder)
        m_recorder->finish();
    // The program may end before the event loop comes back: what ended is kept now.
    keepEnded();
    m_writer.finish();
}

// Inside the tick that ended the game only its last state is traced: the file waits for the
// event loop and is written on the writer's thread, the prune and the high-score table for
// its written name, so that a game over never holds up a frame.
void WindowReplays::gameEnded(const Recorder::Game& game)
{
    if (ZDGameView* view = gameView())
        Trace::writeState(*view, game.recording.endTick);
    m_ended.emplace_back(game, QDateTime::currentDateTimeUtc());
    if (m_ended.size() == 1)
        QMetaObject::invokeMethod(this, &WindowReplays::keepEnded, Qt::QueuedConnection);
}

void WindowReplays::keepEnded()
{
    std::vector<std::pair<Recorder::Game, QDateTime>> ended;
    ended.swap(m_ended);
    for (auto& [game, when] : ended) {
        FinishedGame finished;
        finished.score = game.score;
        finished.level = game.level;
        finished.over = game.over;
        finished.ended = when;
        m_writer.write(std::move(game.recording), [this, finished](const std::optional<QString>& name, const std::string& error) {
            kept(finished, name, error);
        });
    }
}

void WindowReplays::kept(FinishedGame finished, const std::optional<QString>& name, const std::string& error)
{
    if (name) {
        finished.replayFile = *name;
        // A table that cannot be read now may name any of them: all are kept this time.
        if (std::optional<QSet<QString>> named = m_namesInUse ? m_namesInUse() : QSet<QString>())
            m_store.prune(*named << *name);
    } else if (!m_saidNotKept) {
        m_saidNotKept = true;
        std::fprintf(stderr, "rockfield: replays are not kept: %s\n", error.c_str());
    }
    if (m_phase)
        m_phase->gameKept(finished);
}

bool WindowReplays::watch(const QString& path, std::string& error)
{
    Replay::ReadResult read = Replay::readFile(path.toStdString());
    if (auto* refusal = std::get_if<std::string>(&read)) {
        error = *refusal;
        return false;
    }
    watch(std::get<Replay::Recording>(std::move(read)));
    return true;
}

void WindowReplays::watch(Replay::Recording recording)
{
    if (!m_host)
        return;
    if (m_player)
        m_player->leave();
    // Nothing of a replay is recorded: the game being played ends here, as left.
    finishRecording();
    m_recorder.reset();
    m_player = std::make_unique<WindowPlayer>(m_host, m_interface, std::move(recording),
        [this](const WindowPlayer::Result& result) { replayDone(result); });
    if (m_phase)
        m_phase->setReplay(GameState::Replay::Playing);
    m_player->start();
}

void WindowReplays::replayDone(const WindowPlayer::Result& result)
{
    if (ZDGameView* view = gameView())
        Trace::writeState(*view, result.tick);
    GameState::Replay replay = GameState::Replay::None;
    switch (result.outcome) {
    case WindowPlayer::Outcome::Agreed:
        replay = GameState::Replay::Ended;
        break;
    case WindowPlayer::Outcome::Disagreed:
        std::fprintf(stderr, "rockfield: the replay went otherwise than recorded at tick %lld; it stopped there\n",
            static_cast<long long>(result.tick));
        replay = GameState::Replay::WentOtherwise;
        break;
    case WindowPlayer::Outcome::Left:
        break;
    }
    if (m_phase)
        m_phase->setReplay(replay);
    // The player is done with; it goes once the event that ended it is over.
    if (m_player)
        m_player.release()->deleteLater();
    startRecording();
}
