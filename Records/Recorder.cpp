/*
 * Turns event callbacks into one recording at a time. A new-game command opens it; keys, pauses
 * and timer firings append events stamped with the current tick count; the game's end or finish()
 * closes it and hands it to the sink. Keys, pauses and firings that come while nothing is recorded
 * are dropped.
 */
#include "Records/Recorder.h"

#include "Records/GamePhase.h"
#include "Platform/Random.h"
#include "Records/StateDigest.h"
#include "Source/ZDGameView.h"

Recorder::Recorder(ZDGameView& gameView, Sink sink)
    : m_gameView(gameView)
    , m_sink(std::move(sink))
{
    Events::addObserver(this);
}

Recorder::~Recorder()
{
    Events::removeObserver(this);
}

void Recorder::finish()
{
    if (m_recording)
        end(false);
}

void Recorder::commandWillRun(const std::string& action)
{
    if (action == "newGame:") {
        // The earlier game must be closed and delivered before its fields are replaced below.
        finish();
        // The game's draws go on from where the last game left them.
        m_game = Game {};
        m_game.recording.seed = Random::seed();
        m_game.recording.draws = Random::drawsSinceSeed();
        m_ticks = 0;
        m_recording = true;
    } else if (action == "pauseGame:" && m_recording) {
        add(Replay::Event::Kind::Pause);
    }
}

void Recorder::keyDelivered(uint16_t keyCode, bool down)
{
    if (m_recording)
        add(down ? Replay::Event::Kind::Down : Replay::Event::Kind::Up, keyCode);
}

void Recorder::timerFired()
{
    if (!m_recording)
        return;
    // Counted first, so the first digest falls at tick 500 and later keys carry the new count.
    ++m_ticks;
    if (m_ticks % checkpointInterval == 0)
        add(Replay::Event::Kind::Check, 0, stateDigest(m_gameView));
    if (gamePhaseOf(m_gameView) == GamePhase::Over)
        end(true);
}

void Recorder::add(Replay::Event::Kind kind, uint16_t keyCode, uint64_t digest)
{
    Replay::Event event;
    event.kind = kind;
    event.tick = m_ticks;
    event.keyCode = keyCode;
    event.digest = digest;
    m_game.recording.events.push_back(event);
}

void Recorder::end(bool over)
{
    // Cleared before the sink runs, so a finish() called from there does nothing.
    m_recording = false;
    m_game.recording.endTick = m_ticks;
    m_game.recording.endDigest = stateDigest(m_gameView);
    m_game.score = m_gameView.score();
    m_game.level = m_gameView.level();
    m_game.lives = m_gameView.lives();
    m_game.over = over;
    if (m_sink)
        m_sink(m_game);
}
