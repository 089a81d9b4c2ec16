#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// Widgets need a QApplication; the suites run with no display.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
