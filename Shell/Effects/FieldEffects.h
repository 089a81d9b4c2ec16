#pragma once

#include "Platform/EventObserver.h"
#include "Shell/Effects/Effects.h"
#include "Platform/Field/GameViewHost.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

// The effects over one field: they look at the game after every tick, move on with its ticks,
// and ask for the areas they change to be painted with the tick's own. Once the last ship is
// lost the game's timer stops; what is under way then plays out at the same pace on a timer of
// the window's. While the game is paused they stand still with it. Switched off, nothing of
// them is drawn and the field is the game's own picture.
class FieldEffects : public QObject, public FieldOverlay, private EventObserver {
    Q_OBJECT

public:
    // `owner` is not the host: the host's children go while it is half destroyed.
    FieldEffects(GameViewHost* host, QObject* owner);
    ~FieldEffects() override;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    const Effects& effects() const { return m_effects; }

    bool isEmpty() const override;
    void paintOverField(QPainter& painter) override;
    void tickEnded() override;

private:
    void commandWillRun(const std::string& action) override;
    // Looks at the game, moving on a step if `step`, and asks for what changed to be redrawn.
    void follow(bool step);
    void redraw(const std::vector<QRectF>& areas);

    QPointer<GameViewHost> m_host;
    Effects m_effects;
    QTimer m_playOut; // after the game's last tick
    bool m_enabled { true };
    bool m_newGame { false };
};
