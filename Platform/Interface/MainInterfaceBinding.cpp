// The window's binding to the game: once the interface file is read and its window made
// (MainInterface.cpp), the game view is made in its host, the window bounded, the number
// displays tied to the view's outlets and the menu items and buttons to its commands.
#include "Platform/Interface/MainInterface.h"

#include "Platform/EventObserver.h"
#include "Platform/Field/GameViewHost.h"
#include "Platform/PropertyCoder.h"
#include "Platform/Timer.h"
#include "Platform/ViewClass.h"
#include "Platform/Interface/WidgetNumberDisplay.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <cstdio>
#include <optional>

namespace {

// The field is 640 by 480 points whatever size the file gives the host; the text properties
// are whatever else the file says about the view.
constexpr QSize fieldSize(640, 480);
// Room for the field drawn large on the largest screens; a window beyond it only costs memory.
constexpr QSize largestWindow(8192, 8192);

// The window's largest and least sizes are hints that window managers keep; with none, another
// client may size the window at will (32767 by 32767 cost 2.3 GB; 500 by 400 hid the panel): it
// is brought back within bounds.
class SizeBound : public QObject {
public:
    explicit SizeBound(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

    // Brought back at once, before the window is painted at the size it was given.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == m_window) {
            QSize least = m_window->minimumSize().expandedTo(m_window->minimumSizeHint());
            QSize bounded = m_window->size().boundedTo(m_window->maximumSize()).expandedTo(least);
            if (bounded != m_window->size())
                m_window->resize(bounded);
        }
        return false;
    }

private:
    QWidget* m_window; // not owned: it owns this
};

PropertyCoder coderFor(const GameViewHost* host)
{
    PropertyCoder coder;
    coder.setRect("frame", Rect(0, 0, static_cast<float>(fieldSize.width()), static_cast<float>(fieldSize.height())));
    for (const QByteArray& name : host->dynamicPropertyNames()) {
        QVariant value = host->property(name.constData());
        if (value.typeId() == QMetaType::QString)
            coder.setString(name.toStdString(), value.toString().toStdString());
    }
    return coder;
}

const std::string terminateAction = "terminate:";

}

bool MainInterface::bind(std::string& error)
{
    return makeGameView(error) && boundWindow(error) && connectOutlets(error) && connectActions(error);
}

bool MainInterface::makeGameView(std::string& error)
{
    QList<GameViewHost*> hosts = m_window->findChildren<GameViewHost*>();
    if (auto* root = qobject_cast<GameViewHost*>(m_window.get()))
        hosts.prepend(root);
    if (hosts.size() != 1) {
        error = m_path + ": " + (hosts.empty() ? "there is no game view (a GameViewHost widget)" : "there is more than one game view");
        return false;
    }
    GameViewHost* host = hosts.front();
    QString className = host->property("viewClass").toString();
    if (className.isEmpty()) {
        error = m_path + ": the game view " + quoted(host->objectName()) + " names no view class (property viewClass)";
        return false;
    }
    View* view = ViewClass::allocate(className.toStdString());
    if (!view) {
        error = m_path + ": there is no view class named " + quoted(className);
        return false;
    }
    PropertyCoder coder = coderFor(host);
    RunLoop::deliver([&] { view = view->initWithCoder(&coder); });
    if (!view) {
        error = m_path + ": the view of class " + quoted(className) + " could not be made";
        return false;
    }
    m_viewClass = className.toStdString();
    m_host = host;
    // Never smaller than the field, whatever the file says: the window may show it larger.
    // Nor hidden, disabled or squeezed by what holds it: the game would run unseen.
    host->setMinimumSize(fieldSize);
    host->setMaximumSize(host->maximumSize().expandedTo(fieldSize));
    for (QWidget* widget = host; widget && widget != m_window.get(); widget = widget->parentWidget()) {
        widget->setVisible(true);
        widget->setEnabled(true);
        if (widget != host && (widget->maximumWidth() < fieldSize.width() || widget->maximumHeight() < fieldSize.height()))
            widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    m_window->setEnabled(true);
    host->setView(view);
    return true;
}

// The window as the file lays it out must fit the largest window, and is never let grow past it.
bool MainInterface::boundWindow(std::string& error)
{
    m_window->ensurePolished();
    for (QWidget* widget : m_window->findChildren<QWidget*>())
        widget->ensurePolished();
    // Inner layouts first: each sets the least size of the widget it lays out.
    QList<QLayout*> layouts = m_window->findChildren<QLayout*>();
    for (auto layout = layouts.rbegin(); layout != layouts.rend(); ++layout)
        (*layout)->activate();
    QSize least = m_window->minimumSize().expandedTo(m_window->minimumSizeHint());
    if (least.width() > largestWindow.width() || least.height() > largestWindow.height()) {
        error = m_path + ": the window would be at least " + std::to_string(least.width()) + " by " + std::to_string(least.height())
            + " points, more than the " + std::to_string(largestWindow.width()) + " by " + std::to_string(largestWindow.height()) + " it may be";
        return false;
    }
    m_window->setMaximumSize(m_window->maximumSize().boundedTo(largestWindow));
    m_window->resize(m_window->size().boundedTo(largestWindow));
    new SizeBound(m_window.get());
    return true;
}

bool MainInterface::connectOutlets(std::string& error)
{
    for (QWidget* widget : m_window->findChildren<QWidget*>()) {
        QVariant outlet = widget->property("outlet");
        if (!outlet.isValid())
            continue;
        QString name = outlet.toString();
        if (!WidgetNumberDisplay::canShow(widget)) {
            error = m_path + ": the outlet " + quoted(name) + " is on a " + widget->metaObject()->className() + ", which cannot show a number";
            return false;
        }
        auto display = std::make_unique<WidgetNumberDisplay>(widget, [this] {
            if (m_changed)
                m_changed();
        });
        if (!m_host->view()->connectOutlet(name.toStdString(), display.get())) {
            error = m_path + ": the game view has no outlet named " + quoted(name);
            return false;
        }
        m_displays.push_back(std::move(display));
    }
    return true;
}

bool MainInterface::connectActions(std::string& error)
{
    QList<QObject*> senders;
    for (QAction* action : m_window->findChildren<QAction*>())
        senders.append(action);
    for (QAbstractButton* button : m_window->findChildren<QAbstractButton*>())
        senders.append(button);

    for (QObject* sender : senders) {
        QVariant property = sender->property("action");
        if (!property.isValid())
            continue;
        std::string action = property.toString().toStdString();
        if (action != terminateAction && !viewKnowsAction(action)) {
            error = m_path + ": the game view has no command named " + quoted(property.toString());
            return false;
        }
        auto run = [this, action] { perform(action); };
        if (auto* menuItem = qobject_cast<QAction*>(sender))
            QObject::connect(menuItem, &QAction::triggered, menuItem, run);
        else if (auto* button = qobject_cast<QAbstractButton*>(sender)) {
            // A command button never takes the keys from the field, whatever the file says.
            button->setFocusPolicy(Qt::NoFocus);
            QObject::connect(button, &QAbstractButton::clicked, button, run);
        }
    }
    return true;
}

bool MainInterface::viewKnowsAction(const std::string& action)
{
    return m_host && m_host->view() && m_host->view()->respondsToAction(action);
}

void MainInterface::perform(const std::string& action)
{
    if (action == terminateAction) {
        QCoreApplication::quit();
        return;
    }
    if (!m_host || !m_host->view())
        return;
    bool known = false;
    RunLoop::deliver([&] { known = Events::performCommand(*m_host->view(), action, nullptr); });
    if (m_changed)
        m_changed();
    if (!known) {
        std::fprintf(stderr, "rockfield: %s: the game view has no command named %s\n", m_path.c_str(), quoted(QString::fromStdString(action)).c_str());
        QCoreApplication::exit(1);
    }
}
