#include "ApplicationMain.h"

#include "DisplayCheck.h"
#include "GameViewHost.h"
#include "Image.h"
#include "MainInterface.h"
#include "MixerSoundOutput.h"
#include "QtRunLoop.h"
#include "Sound.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Qt's own notes from start-up (a missing XDG_RUNTIME_DIR, say) wait until the window is up:
// a program that cannot start says only why, in one line.
class StartupMessages {
public:
    StartupMessages()
    {
        s_kept = &m_messages;
        qInstallMessageHandler(keep);
    }
    ~StartupMessages() { release(false); }
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;

    // From now on Qt writes straight to stderr; shows what was kept if asked to.
    void release(bool show)
    {
        if (s_kept != &m_messages)
            return;
        qInstallMessageHandler(nullptr);
        s_kept = nullptr;
        if (show) {
            for (const std::string& message : m_messages)
                std::fprintf(stderr, "%s\n", message.c_str());
        }
        m_messages.clear();
    }

private:
    static void keep(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        std::string line = qFormatLogMessage(type, context, message).toStdString();
        // Qt ends the program after a fatal message: it is said at once.
        if (type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", line.c_str());
        else if (s_kept)
            s_kept->push_back(line);
    }

    static inline std::vector<std::string>* s_kept = nullptr;
    std::vector<std::string> m_messages;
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
        complain(std::string("ROCKFIELD_RESOURCES (") + folder + ") is not a folder; using " + Bundle::mainBundle()->resourcePath());
        return;
    }
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    Bundle::mainBundle()->setResourcePath(error ? std::string(folder) : absolute.string());
}

int run(QApplication& application, MixerSoundOutput& speakers, StartupMessages& startupMessages)
{
    std::string uiPath = Bundle::mainBundle()->pathForResource("MainWindow", "ui");
    if (uiPath.empty()) {
        complain("cannot find the interface file MainWindow.ui in " + Bundle::mainBundle()->resourcePath());
        return 1;
    }
    MainInterface interface;
    std::string error;
    if (!interface.load(uiPath, error)) {
        complain(error);
        return 1;
    }
    startupMessages.release(true);

    // Sound comes after the file is read: a broken file needs no audio device.
    std::string reason;
    if (speakers.open(reason)) {
        Sound::setOutput(&speakers);
    } else {
        complain("no audio device (" + reason + "); playing silently");
        Sound::setOutput(nullptr);
    }

    interface.window()->show();
    interface.gameViewHost()->setFocus(Qt::OtherFocusReason);
    interface.window()->activateWindow();
    int status = application.exec();
    Sound::setOutput(nullptr);
    return status;
}

}

int ApplicationMain(int argc, char** argv)
{
    std::string problem = DisplayCheck::problem(argc, argv);
    if (!problem.empty()) {
        complain(problem);
        return 1;
    }

    StartupMessages startupMessages;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rockfield"));
    QApplication::setDesktopFileName(QStringLiteral("rockfield"));
    useResourceFolderOverride();
    std::string icon = Bundle::mainBundle()->pathForResource("rockfield", "png");
    if (!icon.empty())
        QApplication::setWindowIcon(QIcon(QString::fromStdString(icon)));

    int status = 0;
    {
        QtRunLoop runLoop;
        MixerSoundOutput speakers;
        status = run(application, speakers, startupMessages);
        // The window and its game view are gone; what they left to the pool goes now, while
        // the run loop can still take their timers back.
        AutoreleasePool::drain();
        Sound::setOutput(nullptr);
    }
    Image::forgetNamedImages();
    AutoreleasePool::drain();
    return status;
}
