#include "Platform/Field/GameViewHost.h"
#include "Records/Script.h"
#include "tools/sim/Simulator.h"
#include "Platform/TurnedPictures.h"
#include "Source/ZDGameView.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <QRegion>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

// The field drawn large goes through copies of its pictures made once at each turn, scale and
// fraction of a pixel: every frame must come out exactly as drawing each picture directly
// gives it, at any size of the window and pixel ratio, as the game plays.

namespace {

struct Size {
    int width;
    int height;
    qreal ratio;
    friend void PrintTo(const Size& size, std::ostream* out) { *out << size.width << "x" << size.height << " ratio " << size.ratio; }
};

// The view's redisplay requests as the host turns them into widget pixels.
class RegionCollector : public DisplayHost {
public:
    explicit RegionCollector(GameViewHost& host)
        : m_host(host)
    {
    }
    void viewNeedsDisplayInRect(const Rect& rect) override
    {
        m_region += m_host.placement().widgetRectForViewRect(rect).intersected(m_host.rect());
    }
    QRegion take() { return std::exchange(m_region, QRegion()); }

private:
    GameViewHost& m_host;
    QRegion m_region;
};

// Where two frames differ: how many pixels, by how much at most, in what box.
std::string difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return "different sizes";
    int count = 0, most = 0;
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] == rowB[x])
                continue;
            ++count;
            box |= QRect(x, y, 1, 1);
            for (int shift : { 0, 8, 16, 24 })
                most = std::max(most, std::abs(int((rowA[x] >> shift) & 255) - int((rowB[x] >> shift) & 255)));
        }
    }
    if (count == 0)
        return {};
    return std::to_string(count) + " pixels differ, by up to " + std::to_string(most) + ", within " + std::to_string(box.width()) + "x"
        + std::to_string(box.height()) + " at " + std::to_string(box.x()) + "," + std::to_string(box.y());
}

void run(Simulator& simulator, const std::string& line)
{
    Script::Result result = Script::parseLine(line);
    auto* command = std::get_if<Script::Command>(&result);
    ASSERT_TRUE(command) << line;
    EXPECT_FALSE(simulator.run(*command)) << line;
}

class CopiedPictures : public testing::TestWithParam<Size> {
protected:
    CopiedPictures()
        : m_simulator(m_ignored)
        , m_collector(m_host)
    {
        const Size& size = GetParam();
        m_host.resize(size.width, size.height);
        m_simulator.gameView()->retain(); // the host takes a reference over
        m_host.setView(m_simulator.gameView());
        m_simulator.gameView()->setDisplayHost(&m_collector);
        for (QImage* image : { &m_copied, &m_direct }) {
            *image = QImage(qRound(size.width * size.ratio), qRound(size.height * size.ratio), QImage::Format_ARGB32_Premultiplied);
            image->setDevicePixelRatio(size.ratio);
            image->fill(Qt::gray);
        }
    }
    ~CopiedPictures() override
    {
        TurnedPictures::setCopying(true);
        m_simulator.gameView()->setDisplayHost(nullptr);
    }

    // The region painted into both pictures, once through the copies and once directly.
    void paint(const QRegion& region)
    {
        TurnedPictures::setCopying(true);
        m_host.render(&m_copied, QPoint(), region, QWidget::RenderFlags());
        TurnedPictures::setCopying(false);
        m_host.render(&m_direct, QPoint(), region, QWidget::RenderFlags());
        TurnedPictures::setCopying(true);
    }

    std::ostringstream m_ignored;
    Simulator m_simulator;
    GameViewHost m_host;
    RegionCollector m_collector;
    QImage m_copied;
    QImage m_direct;
};

// The first pass makes the copies; later ones find those of the headings seen before.
TEST_P(CopiedPictures, FramesAreThoseOfTheDirectDraw)
{
    paint(QRegion(m_host.rect()));
    ASSERT_EQ(difference(m_copied, m_direct), "") << "the title";
    Script::Command tick;
    tick.kind = Script::Kind::Tick;
    tick.number = 1;
    for (int game = 0; game < 2; ++game) {
        run(m_simulator, "seed " + std::to_string(game + 1));
        run(m_simulator, "new");
        run(m_simulator, "down 49"); // fire held
        run(m_simulator, game == 0 ? "down 123" : "down 124"); // turning left, then right
        m_collector.take();
        paint(QRegion(m_host.rect()));
        ASSERT_EQ(difference(m_copied, m_direct), "") << "game " << game << ", its first frame";
        for (int ticks = 1; ticks <= 80; ++ticks) {
            m_simulator.run(tick);
            paint(m_collector.take());
            ASSERT_EQ(difference(m_copied, m_direct), "") << "game " << game << ", tick " << ticks;
        }
        run(m_simulator, "up 49");
        run(m_simulator, game == 0 ? "up 123" : "up 124");
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CopiedPictures,
    testing::Values(Size { 640, 480, 1 }, Size { 1920, 1440, 1 }, Size { 1280, 960, 2 }, Size { 1000, 700, 1 }, Size { 960, 720, 1.5 },
        Size { 2560, 1920, 1 }),
    [](const testing::TestParamInfo<Size>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "ratio" + std::to_string(qRound(info.param.ratio * 10));
    });

}
