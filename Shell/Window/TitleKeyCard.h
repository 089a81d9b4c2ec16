#pragma once

#include "Platform/Field/GameViewHost.h"

#include <QObject>
#include <QPointer>
#include <QString>

class Image;

// The title picture shows the game's keys as they are by default. Once the player has bound
// others, the window draws the key card anew over the picture's own, with the keys bound now,
// whenever the field shows the title picture (before the first game and after a game over).
// The game view's picture itself stays as the game drew it.
class TitleKeyCard : public QObject, public FieldOverlay {
    Q_OBJECT

public:
    // The picture the field shows now is taken to be the title's.
    // Owned by the owner, not the host: it leaves the host's overlays when it goes, which it
    // could not do while the host's own destruction deletes its children.
    TitleKeyCard(GameViewHost* host, QObject* owner);
    ~TitleKeyCard() override;

    // What the card says, one row each: the key and what it does.
    struct Row {
        QString keys;
        QString command;
        bool operator==(const Row&) const = default;
    };
    static std::vector<Row> rows(const KeyFilter::Table& table);

    bool isEmpty() const override;
    void paintOverField(QPainter& painter) override;

private:
    QPointer<GameViewHost> m_host;
    const Image* m_title; // compared only: the program holds the named pictures
};
