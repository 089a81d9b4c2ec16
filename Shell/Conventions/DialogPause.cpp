#include "Shell/Conventions/DialogPause.h"

#include "Shell/Window/GamePhaseWatch.h"
#include "Platform/Field/GameViewHost.h"
#include "Platform/Interface/MainInterface.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>

namespace {
const std::string pauseCommand = "pauseGame:";
}

DialogPause::DialogPause(QWidget* window, GameViewHost* host, MainInterface* interface, GamePhaseWatch* phase)
    : QObject(window)
    , m_window(window)
    , m_host(host)
    , m_phase(phase)
    , m_interface(interface)
{
    Events::addObserver(this);
    // Every dialog is watched, whoever makes it: they are made by the features that need them.
    QCoreApplication::instance()->installEventFilter(this);
}

DialogPause::~DialogPause()
{
    Events::removeObserver(this);
}

bool DialogPause::isDialogOfTheWindow(QObject* object) const
{
    auto* dialog = qobject_cast<QDialog*>(object);
    return dialog && m_window && dialog->isWindow() && dialog->parentWidget() && dialog->parentWidget()->window() == m_window;
}

// As it stands this moment: a dialog opens, and the pause just sent, within one event.
GameState::Phase DialogPause::phase() const
{
    return m_phase ? m_phase->now().phase : GameState::Phase::Idle;
}

bool DialogPause::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && isDialogOfTheWindow(watched)) {
        auto* dialog = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show)
            opened(dialog);
        else
            closed(dialog);
    }
    return QObject::eventFilter(watched, event);
}

void DialogPause::opened(QWidget* dialog)
{
    m_open.insert(dialog);
    if (m_paused || !m_host || phase() != GameState::Phase::Running)
        return;
    m_sending = true;
    m_interface->perform(pauseCommand);
    m_sending = false;
    m_paused = phase() == GameState::Phase::Paused;
}

void DialogPause::closed(QWidget* dialog)
{
    if (!m_open.remove(dialog) || !m_open.isEmpty() || !m_paused)
        return;
    // Once what closed the dialog is done: Watch closes High Scores and then starts a replay,
    // which the game's own commands tell us of.
    QTimer::singleShot(0, this, &DialogPause::resumeIfStillOurs);
}

void DialogPause::resumeIfStillOurs()
{
    if (!m_paused || !m_open.isEmpty())
        return;
    m_paused = false;
    if (!m_host || phase() != GameState::Phase::Paused)
        return;
    m_sending = true;
    m_interface->perform(pauseCommand);
    m_sending = false;
}

// A command of anyone else's (the player's pause or new game, a replay starting or ending)
// makes the game's state theirs: the dialogs give back nothing they did not take.
void DialogPause::commandWillRun(const std::string&)
{
    if (!m_sending)
        m_paused = false;
}
