#include "Platform/App/MainInterface.h"

#include "Platform/BoundedFile.h"
#include "Platform/DecodingAhead.h"
#include "Platform/EventObserver.h"
#include "Platform/App/GameViewHost.h"
#include "Platform/App/InterfaceAllowList.h"
#include "Platform/App/InterfaceFileCheck.h"
#include "Platform/MessageText.h"
#include "Platform/PropertyCoder.h"
#include "Platform/Timer.h"
#include "Platform/ViewClass.h"
#include "Platform/App/WidgetNumberDisplay.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUiLoader>
#include <cstdio>
#include <optional>

namespace {

// Qt's loader opens every Qt Designer widget plugin on the library paths as it is made (the
// Qt Quick one brings a script engine with it). It is made while there are none, and keeps
// none after. No picture is decoded ahead meanwhile.
struct NoLibraryPaths {
    std::optional<DecodingAhead::LibraryPathsChange> change { std::in_place };
    QStringList saved = QCoreApplication::libraryPaths();
    NoLibraryPaths() { QCoreApplication::setLibraryPaths({}); }
};

}

// Makes the classes the window is built of and no other; the game's own host widget where the
// file declares a GameViewHost.
class MainInterface::Loader : private NoLibraryPaths, public QUiLoader {
public:
    Loader()
    {
        QCoreApplication::setLibraryPaths(saved);
        clearPluginPaths();
        change.reset();
    }

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        if (!InterfaceAllowList::allowsWidgetClass(className)) {
            if (refusedWidget.isNull())
                refusedWidget = className;
            return nullptr;
        }
        // The window itself, when it is already shown.
        if (!parent && early && className == QLatin1String("QMainWindow"))
            return early.release();
        if (className == QLatin1String("GameViewHost")) {
            auto* host = new GameViewHost(parent);
            host->setObjectName(name);
            return host;
        }
        return QUiLoader::createWidget(className, parent, name);
    }

    // Qt's loader goes on with a layout it could not make and crashes: it gets a plain one
    // in its place, and the file is refused once it has been read.
    QLayout* createLayout(const QString& className, QObject* parent, const QString& name) override
    {
        if (InterfaceAllowList::allowsLayoutClass(className)) {
            if (QLayout* layout = QUiLoader::createLayout(className, parent, name))
                return layout;
        }
        if (refusedLayout.isNull())
            refusedLayout = className;
        return QUiLoader::createLayout(QStringLiteral("QVBoxLayout"), parent, name);
    }

    QString refusedWidget;
    QString refusedLayout;
    std::unique_ptr<QMainWindow> early;
};

namespace {

// What Qt says while the file is read is kept, to tell in one line why a file is refused.
// What another thread says meanwhile (a picture decoding ahead) is not about the file.
std::vector<QString>* s_messages = nullptr;
QtMessageHandler s_otherThreads = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        if (s_otherThreads)
            s_otherThreads(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
        return;
    }
    if (s_messages)
        s_messages->push_back(message);
}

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

// A name from the file as an error line shows it: quoted, on one line, not too long.
std::string quoted(const QString& text)
{
    return "\"" + shownInMessage(text.left(80).toStdString()) + (text.size() > 80 ? "...\"" : "\"");
}

const std::string terminateAction = "terminate:";

}

MainInterface::MainInterface()
    : m_loader(std::make_unique<Loader>())
{
}

MainInterface::~MainInterface()
{
    if (m_host)
        m_host->releaseView();
    AutoreleasePool::drain();
    // The menus go first, while the window is whole: a menu gives the widgets it shows for
    // its actions (the volume row) back to them as it goes, and under a style sheet Qt
    // restyles each one then, through parents that must not be half taken apart.
    if (m_window) {
        std::vector<QPointer<QMenu>> menus;
        for (QMenu* menu : m_window->findChildren<QMenu*>())
            menus.emplace_back(menu);
        for (const QPointer<QMenu>& menu : menus)
            delete menu.data();
    }
    m_window.reset();
}

bool MainInterface::load(const std::string& path, std::string& error)
{
    m_path = shownInMessage(path);
    BoundedFile file = readBounded(path, InterfaceFileCheck::maximumBytes);
    if (file.outcome != BoundedFile::Outcome::Read) {
        error = "cannot open the interface file " + m_path + ": "
            + (file.outcome == BoundedFile::Outcome::Unreadable ? file.reason : "it " + file.problem(InterfaceFileCheck::maximumBytes));
        return false;
    }
    QByteArray contents = QByteArray::fromStdString(file.bytes);
    std::string problem = InterfaceFileCheck::problemWith(contents);
    if (problem.starts_with(InterfaceFileCheck::notValid)) {
        error = "the interface file " + m_path + " is not a valid interface file: " + problem.substr(InterfaceFileCheck::notValid.size());
        return false;
    }
    if (!problem.empty()) {
        error = "the interface file " + m_path + " cannot be used: " + problem;
        return false;
    }

    QBuffer buffer(&contents);
    buffer.open(QIODevice::ReadOnly);
    std::unique_ptr<Loader> made = m_loader ? std::move(m_loader) : std::make_unique<Loader>();
    Loader& loader = *made;
    if (m_showEarly && m_early.show(contents, *m_showEarly))
        loader.early = m_early.take();
    std::vector<QString> messages;
    s_messages = &messages;
    s_otherThreads = qInstallMessageHandler(keepMessage);
    QWidget* window = loader.load(&buffer);
    qInstallMessageHandler(s_otherThreads);
    s_messages = nullptr;

    m_window.reset(window);
    if (!loader.refusedWidget.isNull()) {
        error = m_path + ": the window has no widget class named " + quoted(loader.refusedWidget);
        return false;
    }
    if (!loader.refusedLayout.isNull()) {
        error = m_path + ": the window has no layout class named " + quoted(loader.refusedLayout);
        return false;
    }
    if (!window) {
        QString reason = loader.errorString();
        if (reason.isEmpty() && !messages.empty())
            reason = messages.front();
        error = "the interface file " + m_path + " is not a valid interface file" + (reason.isEmpty() ? "" : ": " + shownInMessage(reason.simplified().toStdString()));
        return false;
    }
    // What the loader made in a window already shown is shown too: laid out as it will be seen.
    if (window->isVisible())
        EarlyWindow::showPending(window);
    if (!(makeGameView(error) && boundWindow(error) && connectOutlets(error) && connectActions(error)))
        return false;
    // What the loader said of a file it could still use, such as a property it did not know.
    for (const QString& message : messages)
        std::fprintf(stderr, "rockfield: %s: %s\n", m_path.c_str(), shownInMessage(message.simplified().toStdString()).c_str());
    return true;
}

void MainInterface::showEarly(std::function<void(QMainWindow*)> place)
{
    m_showEarly = std::move(place);
}

void MainInterface::show()
{
    if (!m_window)
        return;
    // What was made in a window shown early is shown with it, at the size it has laid out.
    EarlyWindow::showPending(m_window.get());
    m_early.takeSize(m_window.get());
    m_window->show();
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
