/*
 * Keeps the effects over the field in step with the game: the end of a tick takes a fresh look at
 * the game, moves the effects on and asks for the areas they covered before and cover now to be
 * repainted. A new game brings one extra look without a step. Once the game has stopped with no
 * lives left, a timer here steps what still moves until it comes to rest.
 */
#include "Shell/Effects/FieldEffects.h"

#include "Platform/Geometry.h"

#include <QPainter>

namespace {
// The game's tick, which the effects keep once the game's timer has stopped.
constexpr int tickMilliseconds = 30;
}

FieldEffects::FieldEffects(GameViewHost* host, QObject* owner)
    : QObject(owner)
    , m_host(host)
{
    m_playOut.setInterval(tickMilliseconds);
    m_playOut.setTimerType(Qt::PreciseTimer);
    connect(&m_playOut, &QTimer::timeout, this, [this] {
        // Asked for on both sides of the step: the old areas to wipe what has moved on, the new
        // ones to show where it went.
        redraw(m_effects.areas());
        m_effects.step();
        redraw(m_effects.areas());
        if (!m_effects.isMoving())
            m_playOut.stop();
    });
    host->addOverlay(this, FieldOverlay::Layer::Effects);
    Events::addObserver(this);
}

FieldEffects::~FieldEffects()
{
    Events::removeObserver(this);
    if (m_host)
        m_host->removeOverlay(this);
}

void FieldEffects::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Before the clear, while the effects still know which areas they covered.
    redraw(m_effects.areas());
    // Switched on again, the first look only notes what the game shows.
    m_effects.clear();
    m_newGame = false;
    m_playOut.stop();
}

bool FieldEffects::isEmpty() const
{
    return !m_enabled || m_effects.isEmpty();
}

void FieldEffects::paintOverField(QPainter& painter)
{
    if (m_enabled)
        m_effects.paint(painter);
}

void FieldEffects::tickEnded()
{
    follow(true);
}

// A new game's first look comes once the command has run, so its level's sign shows at once.
void FieldEffects::commandWillRun(const std::string& action)
{
    if (action != "newGame:")
        return;
    m_newGame = true;
    QTimer::singleShot(0, this, [this] {
        // A tick that ended first has looked already and cleared the flag; a second look would be
        // one too many.
        if (m_newGame)
            follow(false);
    });
}

void FieldEffects::follow(bool step)
{
    if (!m_enabled || !m_host)
        return;
    redraw(m_effects.areas());
    Sight now = Sight::of(m_host->view());
    m_effects.look(now, m_newGame);
    m_newGame = false;
    if (step)
        m_effects.step();
    redraw(m_effects.areas());
    if (!now.running && now.lives == 0 && m_effects.isMoving())
        m_playOut.start();
    else
        m_playOut.stop();
}

void FieldEffects::redraw(const std::vector<QRectF>& areas)
{
    if (!m_host)
        return;
    constexpr float fieldHeight = GameViewHost::fieldHeight;
    for (const QRectF& area : areas) {
        // The areas run y down and the host's rectangles y up, so the bottom edge gives the
        // origin: in a field 480 high, an area from 100 to 120 starts at 360 and stays 20 high.
        Rect yUp(static_cast<float>(area.left()), fieldHeight - static_cast<float>(area.bottom()), static_cast<float>(area.width()), static_cast<float>(area.height()));
        m_host->viewNeedsDisplayInRect(yUp);
    }
}
