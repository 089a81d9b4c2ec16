#include "bench/BenchGame.h"
#include "Platform/Field/GameViewHost.h"
#include "Source/ZDGameView.h"

#include <QApplication>
#include <QImage>
#include <QRegion>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <sstream>

// The field drawn large, through the real host widget: its scaling, its black bars, the
// pictures at the screen's own density. A window 1920 by 1440 at ratio 1, and one of 1280 by
// 960 points at ratio 2 (2560 by 1920 pixels), beside the field at its own size.

namespace {

struct Size {
    int width;
    int height;
    qreal ratio;
};
constexpr Size sizes[] = { { 640, 480, 1 }, { 1920, 1440, 1 }, { 1280, 960, 2 } };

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

// The simulator's game view shown in a host of the given size.
struct Shown {
    explicit Shown(const Size& size)
        : simulator(ignored)
        , collector(host)
        , image(qRound(size.width * size.ratio), qRound(size.height * size.ratio), QImage::Format_ARGB32_Premultiplied)
    {
        image.setDevicePixelRatio(size.ratio);
        image.fill(Qt::black);
        host.resize(size.width, size.height);
        simulator.gameView()->retain(); // the host takes a reference over
        host.setView(simulator.gameView());
        simulator.gameView()->setDisplayHost(&collector);
    }
    ~Shown() { simulator.gameView()->setDisplayHost(nullptr); }

    void paint(const QRegion& region) { host.render(&image, QPoint(), region, QWidget::RenderFlags()); }

    std::ostringstream ignored;
    Simulator simulator;
    GameViewHost host;
    RegionCollector collector;
    QImage image;
};

void label(benchmark::State& state, const Size& size)
{
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height) + " ratio " + std::to_string(static_cast<int>(size.ratio)));
}

// As the level-1 frame of bench_frame: a game from a fixed seed, the fire key and the left
// arrow held, started again every 50 ticks; only what each tick asks to redraw is painted,
// and only the painting is timed.
void BM_ScaledLevel1Frame(benchmark::State& state)
{
    const Size& size = sizes[state.range(0)];
    Shown shown(size);
    Script::Command tick;
    tick.kind = Script::Kind::Tick;
    tick.number = 1;
    int ticks = 0;
    int64_t rects = 0;
    shown.paint(QRegion(shown.host.rect()));
    for (auto _ : state) {
        state.PauseTiming();
        if (ticks % 50 == 0) {
            runLine(shown.simulator, "seed 1");
            runLine(shown.simulator, "new");
            runLine(shown.simulator, "down 49");
            runLine(shown.simulator, "down 123");
        }
        shown.collector.take();
        shown.simulator.run(tick);
        ++ticks;
        QRegion region = shown.collector.take();
        rects += region.rectCount();
        state.ResumeTiming();
        shown.paint(region);
    }
    label(state, size);
    state.counters["rects"] = benchmark::Counter(static_cast<double>(rects), benchmark::Counter::kAvgIterations);
}

// The whole window painted again, bars and all, over a level-1 field.
void BM_ScaledFullRepaint(benchmark::State& state)
{
    const Size& size = sizes[state.range(0)];
    Shown shown(size);
    runLine(shown.simulator, "seed 1");
    runLine(shown.simulator, "new");
    QRegion whole(shown.host.rect());
    for (auto _ : state)
        shown.paint(whole);
    label(state, size);
}

}

// CPU is every thread's: Qt shares some drawing out over threads of its own.
BENCHMARK(BM_ScaledLevel1Frame)->ArgName("size")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ScaledFullRepaint)->ArgName("size")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Widgets need a QApplication; nothing is shown.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
