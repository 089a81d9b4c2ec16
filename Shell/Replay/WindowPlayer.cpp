#include "Shell/Replay/WindowPlayer.h"

#include "Platform/Field/GameViewHost.h"
#include "Platform/Interface/MainInterface.h"
#include "Platform/Random.h"
#include "Records/StateDigest.h"
#include "Source/ZDGameView.h"

#include <QKeyEvent>
#include <cstdio>

WindowPlayer::WindowPlayer(GameViewHost* host, MainInterface* interface, Replay::Recording recording, Done done)
    : m_host(host)
    , m_interface(interface)
    , m_recording(std::move(recording))
    , m_done(std::move(done))
{
}

WindowPlayer::~WindowPlayer()
{
    Events::removeObserver(this);
    if (m_host)
        m_host->removeEventFilter(this);
}

ZDGameView* WindowPlayer::gameView() const
{
    return m_host ? dynamic_cast<ZDGameView*>(m_host->view()) : nullptr;
}

void WindowPlayer::start()
{
    if (!gameView() || m_playing)
        return;
    m_playing = true;
    // Keys the player holds now are let go of first, in the game before the replay's: a
    // release the replay would otherwise let through later must not reach its game.
    if (m_host->hasFocus()) {
        m_host->clearFocus();
        m_host->setFocus(Qt::OtherFocusReason);
    }
    m_host->installEventFilter(this);
    Events::addObserver(this);
    // The replay's keys reach the game view even before the window has had the keyboard (a
    // --replay starts as the window opens): a key of its first tick must not be dropped.
    RunLoop::deliver([this] {
        ZDGameView* game = gameView();
        if (game->acceptsFirstResponder())
            m_host->window().makeFirstResponder(game);
    });
    Random::srand(m_recording.seed);
    Random::skip(m_recording.draws);
    m_sending = true;
    m_interface->perform("newGame:");
    m_sending = false;
    m_ticks = 0;
    m_next = 0;
    playEventsOfThisTick();
}

void WindowPlayer::leave()
{
    if (m_playing)
        stop(Outcome::Left);
}

void WindowPlayer::commandWillRun(const std::string& action)
{
    // A New Game of the player's own ends the replay; the game that follows is theirs.
    if (!m_sending && action == "newGame:" && m_playing) {
        m_playing = false;
        Events::removeObserver(this);
        if (m_host)
            m_host->removeEventFilter(this);
        if (m_done)
            m_done({ Outcome::Left, m_ticks });
    }
}

void WindowPlayer::timerFired()
{
    if (!m_playing)
        return;
    ++m_ticks;
    playEventsOfThisTick();
}

void WindowPlayer::playEventsOfThisTick()
{
    ZDGameView* game = gameView();
    while (m_playing && game && m_next < m_recording.events.size() && m_recording.events[m_next].tick == m_ticks) {
        const Replay::Event& event = m_recording.events[m_next++];
        switch (event.kind) {
        case Replay::Event::Kind::Down:
            RunLoop::deliver([&] { m_host->window().sendKeyDown(KeyEvent(event.keyCode)); });
            break;
        case Replay::Event::Kind::Up:
            RunLoop::deliver([&] { m_host->window().sendKeyUp(KeyEvent(event.keyCode)); });
            break;
        case Replay::Event::Kind::Pause:
            m_sending = true;
            m_interface->perform("pauseGame:");
            m_sending = false;
            break;
        case Replay::Event::Kind::Check:
            if (stateDigest(*game) != event.digest) {
                stop(Outcome::Disagreed);
                return;
            }
            break;
        }
    }
    if (!m_playing || !game)
        return;
    if (m_ticks == m_recording.endTick && m_next == m_recording.events.size()) {
        stop(stateDigest(*game) == m_recording.endDigest ? Outcome::Agreed : Outcome::Disagreed);
        return;
    }
    // More is to come only from firings: a game whose timer the replay left stopped has gone
    // otherwise than recorded.
    if (!game->updateTimer())
        stop(Outcome::Disagreed);
}

void WindowPlayer::stop(Outcome outcome)
{
    m_playing = false;
    Events::removeObserver(this);
    if (m_host)
        m_host->removeEventFilter(this);
    // Whoever waits hears of it while the game stands exactly where the replay ended...
    if (m_done)
        m_done({ outcome, m_ticks });
    // ...then a game left running stops there: what follows was never recorded.
    if (ZDGameView* game = gameView(); game && game->updateTimer())
        m_interface->perform("pauseGame:");
}

bool WindowPlayer::eventFilter(QObject* watched, QEvent* event)
{
    // The player's keys from every device: the keyboard's and the game controllers'.
    if (m_playing && watched == m_host && event->type() == GameViewHost::GameKeyEvent::eventType())
        return true;
    if (m_playing && watched == m_host && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape && !key->isAutoRepeat())
            leave();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
