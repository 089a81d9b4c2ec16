#include "Shell/Effects/FieldEffects.h"
#include "Platform/Field/GameViewHost.h"
#include "Platform/Image.h"
#include "Platform/Interface/MainInterface.h"
#include "Platform/Graphics.h"
#include "Platform/Random.h"
#include "Platform/Timer.h"
#include "Platform/ViewDrawing.h"
#include "Source/ZDGameView.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

constexpr int64_t tick = 30'000'000;
enum : uint16_t { fire = 49, left = 123, right = 124, thrust = 126 };

// The game's own drawing of its field, at one pixel a point over black, with no widget between.
QImage drawnByItself(View* view)
{
    QImage image(GameViewHost::fieldWidth, GameViewHost::fieldHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    drawView(painter, *view, { 0, static_cast<double>(image.height()), 1 }, view->bounds(), GraphicsContext::Surface::Opaque);
    return image;
}

struct Case {
    const char* name;
    QSize window; // the field fills what the panel leaves of it
    uint32_t seed;
    bool effects { false }; // drawn over the field by the window
};

void PrintTo(const Case& shown, std::ostream* out)
{
    *out << shown.name;
}

// The real window on a virtual clock, played by a script of keys: after every tick the screen
// shows what the game asked to have redrawn, painted piece by piece; it must be, pixel for
// pixel, the field drawn whole.
class FieldRepaint : public testing::TestWithParam<Case> {
protected:
    FieldRepaint()
    {
        std::string error;
        EXPECT_TRUE(m_interface.load(ROCKFIELD_RESOURCE_DIR "/MainWindow.ui", error)) << error;
        m_window = qobject_cast<QMainWindow*>(m_interface.window());
        m_host = m_interface.gameViewHost();
        if (GetParam().effects)
            m_effects = new FieldEffects(m_host, m_window);
        m_window->resize(GetParam().window);
        m_window->show();
        QApplication::processEvents();
    }
    ~FieldRepaint() override
    {
        m_interface.~MainInterface();
        new (&m_interface) MainInterface;
        Image::forgetNamedImages();
        AutoreleasePool::drain();
    }

    // What the screen shows of the field now.
    QImage shown() const
    {
        QImage screen = m_window->screen()->grabWindow(m_window->winId()).toImage();
        QRect field = m_host->placement().rect().toAlignedRect().translated(m_host->mapTo(m_window, QPoint(0, 0)));
        return screen.copy(field).convertToFormat(QImage::Format_RGB32);
    }
    // The field drawn whole by the host, as at a window's first showing.
    QImage wholeField() const
    {
        QImage whole = m_host->grab().toImage();
        return whole.copy(m_host->placement().rect().toAlignedRect()).convertToFormat(QImage::Format_RGB32);
    }

    // The keys of a steady player: fire held, turning one way then the other, thrust now and then.
    void play(int at)
    {
        if (at == 0)
            m_host->sendGameKey(fire, true);
        if (at % 45 == 0)
            m_host->sendGameKey((at / 45) % 2 ? left : right, false);
        if (at % 45 == 10)
            m_host->sendGameKey((at / 45) % 2 ? left : right, true);
        if (at % 70 == 20)
            m_host->sendGameKey(thrust, true);
        if (at % 70 == 26)
            m_host->sendGameKey(thrust, false);
    }

    ManualRunLoop m_runLoop;
    MainInterface m_interface;
    QMainWindow* m_window { nullptr };
    GameViewHost* m_host { nullptr };
    FieldEffects* m_effects { nullptr }; // the window's
};

TEST_P(FieldRepaint, EveryFrameOnTheScreenIsTheFieldDrawnWhole)
{
    Random::srand(GetParam().seed);
    m_interface.perform("newGame:");
    QApplication::processEvents();
    auto* game = dynamic_cast<ZDGameView*>(m_host->view());
    ASSERT_NE(game, nullptr);
    // The keys reach the game whether or not the window system gave the window the focus.
    RunLoop::deliver([&] { m_host->window().makeFirstResponder(game); });
    bool unscaled = m_host->placement().scale() == 1;
    int compared = 0;
    int withEffects = 0;
    for (int at = 0; at < 900 && game->updateTimer(); ++at) {
        play(at);
        m_runLoop.advanceBy(tick);
        QApplication::processEvents();
        QImage screen = shown();
        ASSERT_EQ(screen, wholeField()) << "tick " << at << ", field scaled by " << m_host->placement().scale();
        // Effects drawn over the field leave nothing behind: once they are over, the field is
        // the game's own picture again.
        bool effectsShown = m_effects && !m_effects->isEmpty();
        withEffects += effectsShown && (!m_effects->effects().bursts().empty() || !m_effects->effects().explosions().empty());
        if (unscaled && !effectsShown) {
            ASSERT_EQ(screen, drawnByItself(game)) << "tick " << at;
        }
        ++compared;
    }
    EXPECT_GT(compared, 300) << "the game ran long enough to show shots, fragments and a lost ship";
    if (m_effects)
        EXPECT_GT(withEffects, 20) << "rocks broke or a ship was lost with the effects on";
}

const Case cases[] = {
    { "OnePixelAPoint", QSize(640, 560), 1 },
    { "ScaledByAnUnevenFactor", QSize(980, 860), 7 },
    { "WithEffectsOnePixelAPoint", QSize(640, 560), 1, true },
    { "WithEffectsScaledByAnUnevenFactor", QSize(980, 860), 7, true },
};

INSTANTIATE_TEST_SUITE_P(Window, FieldRepaint, testing::ValuesIn(cases), [](const auto& info) { return std::string(info.param.name); });

}
