// The least a Qt Widgets window like the game's costs to start: a main window with a menu bar
// and a field-sized widget, shown. `bench/program-figures --program build/bench/startup-floor
// --compare build/rockfield --rounds 0` times it beside the game, to tell what part of the
// game's start-up is Qt's own.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Rockfield"));
    QMenu* game = window.menuBar()->addMenu(QStringLiteral("&Game"));
    game->addAction(QStringLiteral("&New Game"));
    game->addAction(QStringLiteral("&Pause"));
    game->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, &application, &QApplication::quit);
    auto* field = new QWidget;
    field->setFixedSize(640, 480);
    field->setAutoFillBackground(true);
    window.setCentralWidget(field);
    window.show();
    window.activateWindow();
    return application.exec();
}
