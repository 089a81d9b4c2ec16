// The interface file loaded: read within bounds and checked before Qt's loader sees it, the
// window made of the classes allowed and no other, and why a file is refused said in one line.
// Binding the window to the game view is MainInterfaceBinding.cpp's.
#include "Platform/Interface/MainInterface.h"

#include "Platform/BoundedFile.h"
#include "Platform/DecodingAhead.h"
#include "Platform/Field/GameViewHost.h"
#include "Platform/Interface/InterfaceAllowList.h"
#include "Platform/Interface/InterfaceFileCheck.h"
#include "Platform/MessageText.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QUiLoader>
#include <atomic>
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
// What another thread says meanwhile (a picture decoding ahead) is not about the file: it goes
// on to the handler that was there before. s_messages is this thread's alone; s_otherThreads
// is set here while the other thread may already be in keepMessage, so it is atomic, stored
// with release and read with acquire (whatever the handler's owner set up before installing
// it is seen with it). Until it is set, the other thread's line goes to stderr as Qt's own
// handler puts it; it is never cleared, so a line still on its way after the file is read
// finds the handler too.
std::vector<QString>* s_messages = nullptr;
std::atomic<QtMessageHandler> s_otherThreads = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        if (QtMessageHandler otherThreads = s_otherThreads.load(std::memory_order_acquire))
            otherThreads(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
        return;
    }
    if (s_messages)
        s_messages->push_back(message);
}

}

// A name from the file as an error line shows it: quoted, on one line, not too long.
std::string MainInterface::quoted(const QString& text)
{
    return "\"" + shownInMessage(text.left(80).toStdString()) + (text.size() > 80 ? "...\"" : "\"");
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
    QtMessageHandler before = qInstallMessageHandler(keepMessage);
    s_otherThreads.store(before, std::memory_order_release);
    QWidget* window = loader.load(&buffer);
    qInstallMessageHandler(before);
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
    if (!bind(error))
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
