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

void GamePhaseWatch::refresh()
{
    if (!m_host)
        return;
    GameState state = GameState::of(m_host->view());
    bool changed = !(state == m_state);
    m_state = state;
    emit looked();
    if (changed)
        emit stateChanged(state);
}
