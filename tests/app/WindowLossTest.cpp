#include "Platform/Start/WindowLoss.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// What the event loop ends with once the change is made: 0 when the program is told to end,
// 7 when it runs on until the deadline.
int statusAfter(QWidget& window, const std::function<void()>& change, int deadlineMs)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, change);
    QTimer::singleShot(deadlineMs, &loop, [&loop] { loop.exit(7); });
    return loop.exec();
}

}

TEST(WindowLoss, AWindowHiddenAndShownAgainAtOnceOrMinimisedOrClosedDoesNot)
{
    QWidget window;
    window.show();
    WindowLoss::endProgramWhenGone(&window);
    // Changing a window's flags hides and shows it in one go.
    EXPECT_EQ(statusAfter(window, [&] { window.setWindowFlags(window.windowFlags() | Qt::WindowStaysOnTopHint); window.show(); }, 300), 7);
    EXPECT_EQ(statusAfter(window, [&] { window.showMinimized(); }, 300), 7);
    EXPECT_EQ(statusAfter(window, [&] { window.close(); }, 300), 7);
}

// Last: once told to end, no event loop of this process runs again.
TEST(WindowLoss, TheWindowHiddenForGoodEndsTheProgram)
{
    QWidget window;
    window.show();
    WindowLoss::endProgramWhenGone(&window);
    EXPECT_EQ(statusAfter(window, [&] { window.hide(); }, 30'000), 0);
}
