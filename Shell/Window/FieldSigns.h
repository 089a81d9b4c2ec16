#pragma once

#include "Platform/Field/GameViewHost.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <map>
#include <string>
#include <vector>

// Words over the field: "Paused", "Game Over" with the score, "Replay". The window draws them
// over the game view's own picture, which stays exactly as the game drew it, each where it
// covers none of the areas kept clear (the ship, the title's name) nor another sign. Each
// sign has a name; the field's one set of signs is made by the wiring and handed to what
// shows them (the game's state, StateIndicators):
//
//     signs->show("replay", { "Replay", { "Esc leaves it" }, Sign::Place::TopLeft });
//     signs->hide("replay");
struct Sign {
    enum class Place {
        Centre, // a board in the middle of the field: the game's state
        TopLeft, // a tag in a corner that leaves the play in sight
    };
    std::string title;
    std::vector<std::string> lines; // smaller, under the title
    Place place { Place::Centre };
    bool operator==(const Sign&) const = default;
};

class FieldSigns : public QObject, public FieldOverlay {
    Q_OBJECT

public:
    // The signs over that field; they go with the host.
    explicit FieldSigns(GameViewHost* host);

    // Shows the sign under that name, in place of the one shown under it before.
    void show(const std::string& name, Sign sign);
    void hide(const std::string& name);
    // The sign shown under that name, or none.
    const Sign* shown(const std::string& name) const;
    // What the signs must leave in sight, in the field's points (y down).
    void keepClear(std::vector<QRectF> areas);
    // Where each sign shown stands, by name, in the field's points (y down).
    std::map<std::string, QRectF> places() const;

    bool isEmpty() const override { return m_signs.empty(); }
    void paintOverField(QPainter& painter) override;

private:
    QPointer<GameViewHost> m_host;
    std::map<std::string, Sign> m_signs; // drawn in name order, so the picture never depends on timing
    std::vector<QRectF> m_keepClear;
};
