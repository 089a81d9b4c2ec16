#include "Shell/Conventions/ConventionKeys.h"

#include "Shell/Window/GamePhaseWatch.h"
#include "Platform/Field/GameViewHost.h"
#include "Platform/Interface/MainInterface.h"

#include <QAction>
#include <QKeyEvent>
#include <QWidget>

namespace {

constexpr Qt::KeyboardModifiers menuModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

}

ConventionKeys::ConventionKeys(QWidget* window, GameViewHost* host, MainInterface* interface, GamePhaseWatch* phase)
    : QObject(window)
    , m_host(host)
    , m_phase(phase)
    , m_interface(interface)
{
    // Shortcuts of the window: they work while a replay keeps the player's keys from its game.
    connect(addKeys(window, { QKeySequence(Qt::Key_P), QKeySequence(Qt::Key_Pause) }), &QAction::triggered, this,
        [this] { m_interface->perform("pauseGame:"); });
    connect(addKeys(window, { QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) }), &QAction::triggered, this,
        &ConventionKeys::startFromTheTitle);
    // Escape is looked at as the field receives it, after full screen and a replay have had it.
    host->installEventFilter(this);
}

bool ConventionKeys::isConventionKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_P:
    case Qt::Key_Pause:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F1:
        return true;
    default:
        return false;
    }
}

QAction* ConventionKeys::addKeys(QWidget* window, const QList<QKeySequence>& keys)
{
    auto* action = new QAction(window);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    // Held, the key pauses or starts once: a repeat would resume at once.
    action->setAutoRepeat(false);
    window->addAction(action);
    return action;
}

bool ConventionKeys::boundToTheGame(int qtKey) const
{
    return m_host && m_host->gameKeys().count(qtKey) > 0;
}

void ConventionKeys::startFromTheTitle()
{
    GameState::Phase phase = m_host && m_phase ? m_phase->now().phase : GameState::Phase::Running;
    if (phase == GameState::Phase::Idle || phase == GameState::Phase::Over)
        m_interface->perform("newGame:");
}

bool ConventionKeys::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: the host is looked at only while it is one (not while it is destroyed).
    if ((event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) || watched != m_host)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & menuModifiers) || !isConventionKey(key->key()))
        return QObject::eventFilter(watched, event);
    bool bound = boundToTheGame(key->key());
    // A bound key goes to the field as a key press, not to a shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        if (bound)
            event->accept();
        return QObject::eventFilter(watched, event);
    }
    if (key->key() == Qt::Key_Escape && !bound && !key->isAutoRepeat()
        && m_phase && m_phase->now().phase == GameState::Phase::Running) {
        m_interface->perform("pauseGame:");
        return true;
    }
    return QObject::eventFilter(watched, event);
}
