// Any bytes as the main interface file: it gives the window with its game view, or one clear
// line that says what is wrong; never a crash, a hang or a leak. A window that loads shows no
// label as Markdown and has no style sheet that names a file: whatever the file's wording,
// the check judged it as Qt's loader read it.

#include "Platform/Interface/MainInterface.h"
#include "Platform/Object.h"
#include "Platform/Timer.h"

#include <QApplication>
#include <QLabel>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
std::filesystem::path s_file;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication application(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { });
    static ManualRunLoop runLoop;
    auto folder = std::filesystem::temp_directory_path() / ("rockfield-fuzz-interface-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    s_file = folder / "MainWindow.ui";
    std::atexit([] { std::filesystem::remove_all(s_file.parent_path()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream file(s_file, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        MainInterface interface;
        std::string error;
        bool loaded = interface.load(s_file.string(), error);
        if (loaded == !error.empty())
            std::abort();
        if (!loaded && (error.find('\n') != std::string::npos || error.find(s_file.string()) == std::string::npos))
            std::abort();
        if (loaded && !interface.gameViewHost())
            std::abort();
        if (loaded) {
            QList<QWidget*> widgets = interface.window()->findChildren<QWidget*>();
            widgets.append(interface.window());
            for (QWidget* widget : widgets) {
                auto* label = qobject_cast<QLabel*>(widget);
                if ((label && label->textFormat() == Qt::MarkdownText) || widget->styleSheet().contains(QStringLiteral("url"), Qt::CaseInsensitive))
                    std::abort();
            }
        }
    }
    AutoreleasePool::drain();
    return 0;
}
