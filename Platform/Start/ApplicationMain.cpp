#include "Platform/Start/ApplicationMain.h"

#include "Platform/Start/AfterFirstFrame.h"
#include "Platform/BoundedFile.h"
#include "Platform/Start/CommandLine.h"
#include "Platform/Start/DisplayCheck.h"
#include "Platform/Field/GameViewHost.h"
#include "Platform/Bundle.h"
#include "Platform/DecodingAhead.h"
#include "Platform/HeapLayout.h"
#include "Platform/Image.h"
#include "Platform/Start/LateStyleIcons.h"
#include "Platform/Interface/MainInterface.h"
#include "Platform/MessageText.h"
#include "Platform/Audio/MixerSoundOutput.h"
#include "Platform/Field/QtRunLoop.h"
#include "Platform/Start/SessionBus.h"
#include "Platform/Start/ShellHooks.h"
#include "Platform/Sound.h"
#include "Platform/TurnedPictures.h"
#include "Platform/Start/WindowLoss.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Qt's own notes from start-up (a missing XDG_RUNTIME_DIR, say) wait until the window is up:
// a program that cannot start says only why, in one line. When Qt itself cannot go on (no
// window system it can open), that line is ours with Qt's reason in it, and the status is 1,
// not Qt's abort. Asked for Qt's debug output (QT_DEBUG_PLUGINS, QT_LOGGING_RULES), every
// message goes out at once.
class StartupMessages {
public:
    StartupMessages()
    {
        if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") || qEnvironmentVariableIntValue("QT_DEBUG_PLUGINS") > 0) {
            qInstallMessageHandler(passFatalOn);
            return;
        }
        s_kept = &m_messages;
        qInstallMessageHandler(keep);
    }
    ~StartupMessages() { release(false); }
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;

    // From now on Qt writes straight to stderr; shows what was kept if asked to.
    void release(bool show)
    {
        qInstallMessageHandler(nullptr);
        std::lock_guard<std::mutex> lock(s_keeping);
        if (s_kept != &m_messages)
            return;
        s_kept = nullptr;
        if (show) {
            for (const Kept& message : m_messages)
                std::fprintf(stderr, "%s\n", message.line.c_str());
        }
        m_messages.clear();
    }

private:
    struct Kept {
        QtMsgType type;
        std::string line; // as Qt would have written it
        std::string text; // the message alone
    };

    // A picture decoding ahead on its own thread may have something to say too.
    static void keep(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtFatalMsg)
            giveUp(message);
        std::lock_guard<std::mutex> lock(s_keeping);
        if (s_kept)
            s_kept->push_back({ type, qFormatLogMessage(type, context, message).toStdString(), message.simplified().toStdString() });
    }

    static void passFatalOn(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtFatalMsg)
            giveUp(message);
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    }

    // Qt would abort after this message. Its reason is the warning that came before (such as
    // "could not connect to display :5"), or else the fatal message itself.
    [[noreturn]] static void giveUp(const QString& fatal)
    {
        std::string reason;
        std::unique_lock<std::mutex> lock(s_keeping, std::try_to_lock);
        if (s_kept && lock.owns_lock()) {
            for (const Kept& message : *s_kept) {
                if (message.type == QtWarningMsg || message.type == QtCriticalMsg)
                    reason = message.text;
            }
        }
        if (reason.empty())
            reason = fatal.simplified().toStdString();
        std::fprintf(stderr, "rockfield: Qt cannot open the window system: %s\n", shownInMessage(reason).c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }

    static inline std::vector<Kept>* s_kept = nullptr;
    static inline std::mutex s_keeping;
    std::vector<Kept> m_messages;
};

void complain(const std::string& line)
{
    std::fprintf(stderr, "rockfield: %s\n", line.c_str());
}

// ROCKFIELD_RESOURCES may name another data folder: pictures, sounds and the interface file
// are read from it, nothing is run from it. Anything but a folder is refused.
void useResourceFolderOverride()
{
    const char* folder = std::getenv("ROCKFIELD_RESOURCES");
    if (!folder || !*folder)
        return;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        complain("ROCKFIELD_RESOURCES (" + shownInMessage(folder) + ") is not a folder; using " + shownInMessage(Bundle::mainBundle()->resourcePath()));
        return;
    }
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    Bundle::mainBundle()->setResourcePath(error ? std::string(folder) : absolute.string());
}

// The window's icon is read like every picture: a regular file, within a limit.
void useWindowIcon()
{
    constexpr int64_t iconLimit = 16 << 20;
    std::string path = Bundle::mainBundle()->pathForResource("rockfield", "png");
    if (path.empty())
        return;
    BoundedFile file = readBounded(path, iconLimit);
    if (file.outcome != BoundedFile::Outcome::Read) {
        complain("the icon " + shownInMessage(path) + " " + file.problem(iconLimit) + "; the window has none");
        return;
    }
    QImage icon = TurnedPictures::decoded(file.bytes);
    if (!icon.isNull())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
}

int run(QApplication& application, MixerSoundOutput& speakers, StartupMessages& startupMessages, ShellHooks::Program& shell)
{
    std::string uiPath = Bundle::mainBundle()->pathForResource("MainWindow", "ui");
    if (uiPath.empty()) {
        complain("cannot find the interface file MainWindow.ui in " + shownInMessage(Bundle::mainBundle()->resourcePath()));
        return 1;
    }
    MainInterface interface;
    // The title card takes longer to decode than anything else before the first frame: it is
    // decoded while the window is made. (After the application and the interface's loader are
    // made: each changes Qt's library paths holding a DecodingAhead::LibraryPathsChange, which
    // would wait for the whole decode.)
    Image::decodeAhead("IntroScreen.tiff");
    // The window is shown while it is made: the window system maps it meanwhile.
    interface.showEarly([&shell](QMainWindow* window) { shell.placeWindow(window); });
    std::string error;
    if (!interface.load(uiPath, error)) {
        complain(error);
        return 1;
    }
    startupMessages.release(true);

    // The shell's features add their menus, signs and panels before the window is shown.
    if (auto* mainWindow = qobject_cast<QMainWindow*>(interface.window()))
        shell.attach({ mainWindow, mainWindow->menuBar(), interface.gameViewHost(), &interface, &speakers });

    // Sound comes after the file is read (a broken file needs no audio device), and SDL with
    // its libraries only when a game starts or a sound is first wanted: the title holds none
    // of them.
    afterFirstFrame(interface.gameViewHost(), [&speakers] {
        useWindowIcon();
        speakers.openWhenNeeded([](const std::string& reason) {
            // No reason: SDL itself is missing, which has been said.
            if (!reason.empty())
                complain("no audio device (" + reason + "); playing silently");
        });
        Sound::setOutput(&speakers);
    });

    interface.show();
    WindowLoss::endProgramWhenGone(interface.window());
    interface.gameViewHost()->setFocus(Qt::OtherFocusReason);
    interface.window()->activateWindow();
    int status = application.exec();
    Sound::setOutput(nullptr);
    return status;
}

}

int ApplicationMain(int argc, char** argv, ShellHooks::Program& shell)
{
    HeapLayout::keepLargeBlocksApart();
    if (std::optional<int> status = CommandLine::read(std::vector<std::string>(argv, argv + argc), shell.options()))
        return *status;
    std::string problem = DisplayCheck::problem(argc, argv);
    if (!problem.empty()) {
        complain(problem);
        return 1;
    }

    SessionBus::startNone();
    // Qt reads the system's font configuration before the window's first text is measured:
    // fontconfig, which is thread-safe, reads it on a thread meanwhile, and Qt finds it read.
    std::thread fontsRead([] { FcInit(); });
    struct Joined {
        std::thread& thread;
        ~Joined() { thread.join(); }
    } fontsJoined { fontsRead };

    useResourceFolderOverride();
    StartupMessages startupMessages;
    // Qt works its library paths out as the application is made.
    std::optional<DecodingAhead::LibraryPathsChange> pathsChange(std::in_place);
    QApplication application(argc, argv);
    pathsChange.reset();
    QApplication::setStyle(new LateStyleIcons(QApplication::style()));
    DisplayCheck::letGo();
    QApplication::setApplicationName(QStringLiteral("Rockfield"));
    QApplication::setDesktopFileName(QStringLiteral("rockfield"));

    int status = 0;
    {
        QtRunLoop runLoop;
        MixerSoundOutput speakers;
        status = run(application, speakers, startupMessages, shell);
        // The window and its game view are gone; what they left to the pool goes now, while
        // the run loop can still take their timers back.
        AutoreleasePool::drain();
        Sound::setOutput(nullptr);
    }
    Image::forgetNamedImages();
    AutoreleasePool::drain();
    return status;
}
