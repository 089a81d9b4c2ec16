/*
 * Gathers the interface's change notices into a single look at the game and signals what differs.
 * A notice reaches refreshSoon, which queues one refresh for the next pass of the event loop;
 * further notices before then are dropped.
 */
#include "Shell/Window/GamePhaseWatch.h"

#include "Platform/Field/GameViewHost.h"
#include "Platform/Interface/MainInterface.h"

#include <QTimer>

GamePhaseWatch::GamePhaseWatch(QObject* parent, GameViewHost* host, MainInterface* interface)
    : QObject(parent)
    , m_host(host)
{
    if (interface)
        interface->setChangeObserver([this] { refreshSoon(); });
    if (m_host)
        m_state = GameState::of(m_host->view());
}

void GamePhaseWatch::refreshSoon()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        refresh();
    });
}

GameState GamePhaseWatch::now() const
{
    GameState state = m_host ? GameState::of(m_host->view()) : GameState();
    // The game view knows nothing of replays, so that part is carried over; without this, each
    // refresh would end the replay.
    state.replay = m_state.replay;
    return state;
}

void GamePhaseWatch::setReplay(GameState::Replay replay)
{
    if (m_state.replay == replay)
        return;
    // The game's part as last announced: it is looked at again once the event is over.
    m_state.replay = replay;
    emit stateChanged(m_state);
}

void GamePhaseWatch::gameKept(const FinishedGame& game)
{
    emit gameEnded(game);
}

void GamePhaseWatch::refresh()
{
    if (!m_host)
        return;
    GameState state = now();
    bool changed = !(state == m_state);
    // Stored before the signals, so that a slot calling state() already gets the new one.
    m_state = state;
    emit looked();
    if (changed)
        emit stateChanged(state);
}
