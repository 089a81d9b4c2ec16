/*
 * Mirrors each announced game state onto the window: title, Pause items and buttons, level and
 * ships displays, and the signs over the field. The constructor looks up the widgets once, then
 * connects to the watch. On every look the areas to keep clear are renewed, and on every change
 * show() sets everything from the state alone, so no step depends on what was shown before. The
 * watch signals looked before stateChanged, so new signs are placed with up-to-date areas.
 */
#include "Shell/Window/StateIndicators.h"

#include "Shell/Window/FieldSigns.h"
#include "Shell/Window/GamePhaseWatch.h"
#include "Platform/Field/GameViewHost.h"
#include "Source/ZDGameView.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMainWindow>

namespace {

const QString pauseCommand = QStringLiteral("pauseGame:");

// The title picture's name, ROCKFIELD, with its glow (the picture is drawn by tools/assets).
const QRectF titleName(40, 96, 560, 80);

// What the signs leave in sight: the ship, and the title's name while the title picture shows.
std::vector<QRectF> keptClear(View* view, GameState::Phase phase)
{
    std::vector<QRectF> areas;
    if (phase == GameState::Phase::Idle || phase == GameState::Phase::Over)
        areas.push_back(titleName);
    auto* game = dynamic_cast<ZDGameView*>(view);
    if (ZDPlayer* ship = game ? game->player() : nullptr) {
        Rect frame = ship->frame();
        // The game's y runs up from the bottom and the signs' y runs down, so the ship's top edge
        // is what remains above it: a ship 20 high at y 100 starts at fieldHeight - 120.
        areas.emplace_back(frame.origin.x, GameViewHost::fieldHeight - frame.origin.y - frame.size.height, frame.size.width, frame.size.height);
    }
    return areas;
}

// Compares the command name held in the object's "action" property. An object without that
// property yields an empty string and does not match.
bool runs(const QObject* sender, const QString& command)
{
    return sender->property("action").toString() == command;
}

}

StateIndicators::StateIndicators(QMainWindow* window, GameViewHost* host, GamePhaseWatch* phase, FieldSigns* signs)
    : QObject(window)
    , m_window(window)
    , m_host(host)
    , m_signs(signs)
    , m_title(window->windowTitle())
{
    // Searched once, so Pause items or buttons added to the window after this point are not kept
    // in step.
    for (QAction* item : window->findChildren<QAction*>()) {
        if (runs(item, pauseCommand)) {
            item->setCheckable(true);
            m_pauseItems.emplace_back(item);
        }
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // The button's own text is kept, to be put back when the game is no longer paused.
        if (runs(button, pauseCommand))
            m_pauseButtons.emplace_back(button, button->text());
    }
    m_livesDisplay = window->findChild<QLabel*>(QStringLiteral("livesDisplay"));
    m_levelDisplay = window->findChild<QLabel*>(QStringLiteral("levelDisplay"));
    connect(phase, &GamePhaseWatch::looked, this, [this, phase] { keepSignsClear(phase->state()); });
    connect(phase, &GamePhaseWatch::stateChanged, this, &StateIndicators::show);
    // The watch does not announce the state it starts with, so it is applied here by hand, areas
    // first as in a refresh.
    keepSignsClear(phase->state());
    show(phase->state());
}

QString StateIndicators::shortcutFor(const char* command, const QString& otherwise) const
{
    // Searched at each call, unlike the Pause items, so a shortcut set later is found. The first
    // item with the command and a shortcut wins; with none, the caller's wording is used.
    for (QAction* item : m_window->findChildren<QAction*>()) {
        if (runs(item, QString::fromLatin1(command)) && !item->shortcut().isEmpty())
            return item->shortcut().toString(QKeySequence::NativeText);
    }
    return otherwise;
}

void StateIndicators::keepSignsClear(const GameState& state)
{
    if (m_host && m_signs)
        m_signs->keepClear(keptClear(m_host->view(), state.phase));
}

void StateIndicators::show(const GameState& state)
{
    if (!m_window || !m_host)
        return;
    using Phase = GameState::Phase;
    bool paused = state.phase == Phase::Paused;

    // Built from the title the window had at construction, not the current one, so the suffixes
    // never pile up.
    QString title = m_title;
    if (paused)
        title += QStringLiteral(" \u2014 Paused");
    else if (state.phase == Phase::Over)
        title += QStringLiteral(" \u2014 Game Over");
    m_window->setWindowTitle(title);

    for (const QPointer<QAction>& item : m_pauseItems) {
        // setChecked emits toggled but not triggered, so moving the tick does not count as
        // choosing the item.
        if (item)
            item->setChecked(paused);
    }
    for (const auto& [button, text] : m_pauseButtons) {
        if (button)
            button->setText(paused ? tr("Resume") : text);
    }

    showSigns(state);

    // Before the first game there are no ships to count and no level yet.
    if (m_livesDisplay && state.phase == Phase::Idle)
        m_livesDisplay->clear();
    if (m_levelDisplay) {
        // Levels count from 1 here; 0, the default without a game, leaves the display blank rather
        // than showing "0".
        if (state.level > 0)
            m_levelDisplay->setNum(static_cast<int>(state.level));
        else
            m_levelDisplay->clear();
    }
}

// Shows or hides each sign by its name, whatever stood before. "paused" and "gameOver" depend on
// the one phase and so exclude each other, while "replay" is independent and may stand beside
// either. The first two give no place and get the default, the centre.
void StateIndicators::showSigns(const GameState& state)
{
    if (!m_signs)
        return;
    using Phase = GameState::Phase;
    bool paused = state.phase == Phase::Paused;
    FieldSigns& signs = *m_signs;
    if (paused) {
        // With Ctrl+P as the item's shortcut this reads "Ctrl+P or the Resume button plays on".
        signs.show("paused", { tr("Paused").toStdString(), { tr("%1 or the Resume button plays on").arg(shortcutFor("pauseGame:", tr("Pause"))).toStdString() } });
    } else {
        signs.hide("paused");
    }
    if (state.phase == Phase::Over) {
        signs.show("gameOver", { tr("Game Over").toStdString(),
            { tr("Score %1").arg(state.score).toStdString(), tr("%1 starts a new game").arg(shortcutFor("newGame:", tr("New Game"))).toStdString() } });
    } else {
        signs.hide("gameOver");
    }
    // In a corner, so that the replay's play stays in sight.
    switch (state.replay) {
    case GameState::Replay::None:
        signs.hide("replay");
        break;
    case GameState::Replay::Playing:
        signs.show("replay", { "Replay", { "Esc leaves it" }, Sign::Place::TopLeft });
        break;
    case GameState::Replay::Ended:
        signs.show("replay", { "Replay", { "Its end", "New Game to play" }, Sign::Place::TopLeft });
        break;
    case GameState::Replay::WentOtherwise:
        signs.show("replay", { "Replay", { "It went otherwise than recorded", "New Game to play" }, Sign::Place::TopLeft });
        break;
    }
}
