// The least a Qt Widgets window like the game's costs to start and to keep: a main window with
// the game's menus and a widget that shows a 640 by 480 picture, shown. `bench/program-figures
// --program build/bench/startup-floor --compare build/rockfield --rounds 0` times it beside the
// game, to tell what part of the game's start-up is Qt's own; its resident memory at rest is the
// floor of the game's at the title.
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QWidget>

namespace {
// A picture the size of the field, held as the game holds its title card.
class Picture : public QWidget {
public:
    Picture()
        : m_picture(640, 480, QImage::Format_ARGB32_Premultiplied)
    {
        for (int y = 0; y < m_picture.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
            for (int x = 0; x < m_picture.width(); ++x)
                row[x] = qRgb(x * 255 / 640, y * 255 / 480, (x ^ y) & 255);
        }
        setFixedSize(m_picture.size());
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_picture); }

private:
    QImage m_picture;
};
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Rockfield"));
    QMenuBar* bar = window.menuBar();
    QMenu* game = bar->addMenu(QStringLiteral("&Game"));
    game->addAction(QStringLiteral("&New Game"), QKeySequence::New);
    game->addAction(QStringLiteral("&Pause"), QKeySequence(QStringLiteral("Ctrl+P")));
    game->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, &application, &QApplication::quit);
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->addAction(QStringLiteral("&Full Screen"), QKeySequence(Qt::Key_F11));
    view->addAction(QStringLiteral("&Pixel-Exact Scaling"))->setCheckable(true);
    QMenu* sound = bar->addMenu(QStringLiteral("&Sound"));
    sound->addAction(QStringLiteral("&Mute"))->setCheckable(true);
    sound->addAction(QStringLiteral("&Louder"));
    sound->addAction(QStringLiteral("S&ofter"));
    bar->addMenu(QStringLiteral("&Scores"))->addAction(QStringLiteral("&High Scores"));
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&Keys"));
    help->addAction(QStringLiteral("&About Rockfield"));
    window.setCentralWidget(new Picture);
    window.show();
    window.activateWindow();
    return application.exec();
}
