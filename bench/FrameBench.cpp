#include "bench/BenchGame.h"
#include "Platform/Graphics.h"
#include "Platform/ViewDrawing.h"
#include "Source/ZDGameView.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <benchmark/benchmark.h>
#include <cmath>
#include <sstream>

namespace {

// Collects the redisplay requests of the game view as the window does: one region, in the
// view's own coordinates (y up), of whole pixels.
class RegionHost : public DisplayHost {
public:
    void viewNeedsDisplayInRect(const Rect& rect) override
    {
        if (rect.isEmpty())
            return;
        int left = static_cast<int>(std::floor(rect.minX()));
        int bottom = static_cast<int>(std::floor(rect.minY()));
        int right = static_cast<int>(std::ceil(rect.maxX()));
        int top = static_cast<int>(std::ceil(rect.maxY()));
        m_region += QRect(left, bottom, right - left, top - bottom);
    }
    QRegion take() { return std::exchange(m_region, QRegion()); }

private:
    QRegion m_region;
};

// One paint of the window: black under the view, y up, each rectangle of the region drawn.
void paint(QImage& image, View* view, const QRegion& region)
{
    Rect bounds = view->bounds();
    QPainter painter(&image);
    std::vector<Rect> areas;
    painter.save();
    painter.translate(0, bounds.size.height);
    painter.scale(1, -1);
    for (const QRect& area : region) {
        painter.fillRect(area, Qt::black);
        areas.push_back(Rect(area.x(), area.y(), area.width(), area.height()));
    }
    painter.restore();
    drawView(painter, *view, { 0, bounds.size.height, 1 }, areas, GraphicsContext::Surface::Opaque);
}

QImage windowImage(qreal ratio)
{
    QImage image(std::lround(640 * ratio), std::lround(480 * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    return image;
}

// A level-1 game from a fixed seed, the fire key held; every 50 ticks it starts again, so the
// frames are those of a game's first one and a half seconds, shield ring included, over and
// over. Only the tick's redisplay requests are painted, and only the painting is timed.
void BM_Level1Frame(benchmark::State& state)
{
    const qreal ratio = static_cast<qreal>(state.range(0));
    std::ostringstream ignored;
    Simulator simulator(ignored);
    RegionHost host;
    simulator.gameView()->setDisplayHost(&host);
    QImage image = windowImage(ratio);
    Script::Command tick;
    tick.kind = Script::Kind::Tick;
    tick.number = 1;
    int ticks = 0;
    int64_t rects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (ticks % 50 == 0) {
            runLine(simulator, "seed 1");
            runLine(simulator, "new");
            runLine(simulator, "down 49");
            runLine(simulator, "down 123");
        }
        host.take();
        simulator.run(tick);
        ++ticks;
        QRegion region = host.take();
        rects += region.rectCount();
        state.ResumeTiming();
        paint(image, simulator.gameView(), region);
    }
    simulator.gameView()->setDisplayHost(nullptr);
    state.counters["rects"] = benchmark::Counter(static_cast<double>(rects), benchmark::Counter::kAvgIterations);
}

// The whole window with 1000 asteroids on the field (level 998), none moving between frames.
void BM_FullRepaint1000(benchmark::State& state)
{
    std::ostringstream ignored;
    Simulator simulator(ignored);
    runLine(simulator, "seed 1");
    runLine(simulator, "new");
    RunLoop::deliver([&] { simulator.gameView()->newLevel(998); });
    QImage image = windowImage(1);
    QRegion whole(0, 0, 640, 480);
    for (auto _ : state)
        paint(image, simulator.gameView(), whole);
    state.counters["asteroids"] = 1000;
}

}

BENCHMARK(BM_Level1Frame)->ArgName("ratio")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaint1000)->Unit(benchmark::kMillisecond);
