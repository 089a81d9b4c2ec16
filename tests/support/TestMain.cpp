#include <QGuiApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// Images and fonts need a Qt application; the suites run with no display.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
