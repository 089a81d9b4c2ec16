#pragma once

#include <QGuiApplication>
#include <cstdlib>

// The Qt application a fuzz target that draws or loads pictures needs, with no display, and
// quiet: Qt's complaints about broken inputs are expected here.
inline void startOffscreenApplication(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication application(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { });
}
