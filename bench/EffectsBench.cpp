#include "Shell/Effects/Effects.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

const int rocks[4] = {};
const int ships[2] = {};

// A busy moment: four large rocks broken at once, the ship lost, the new one thrusting, and
// the level's sign up. The effects start it afresh each time it is over, as a game would.
void busy(Effects& effects)
{
    Sight start;
    start.level = 1;
    start.lives = 3;
    start.running = true;
    start.ship = &ships[0];
    start.shipX = 320;
    start.shipY = 240;
    for (int i = 0; i < 4; ++i)
        start.rocks.push_back({ &rocks[i], 100.0f + 140 * i, 120.0f + 60 * i, 3 });
    effects.clear();
    effects.look(start, true);
    Sight after = start;
    after.rocks.clear();
    after.lives = 2;
    after.ship = &ships[1];
    after.thrust = true;
    after.shipAngle = 30;
    effects.look(after, false);
}

// Painting the effects over a field 1920 by 1440 pixels (three a point), or 2560 by 1920 at
// ratio 2, clipped to their own areas as the window clips them: every frame of a burst's and
// an explosion's life in turn, from the flash to the fade.
void BM_EffectsFrame(benchmark::State& state)
{
    double ratio = static_cast<double>(state.range(0));
    double perPoint = ratio == 1 ? 3 : 4;
    QImage image(static_cast<int>(640 * perPoint), static_cast<int>(480 * perPoint), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(6, 8, 20));
    Effects effects;
    busy(effects);
    int64_t frames = 0;
    for (auto _ : state) {
        if (effects.bursts().empty())
            busy(effects);
        QPainter painter(&image);
        painter.scale(perPoint / ratio, perPoint / ratio);
        QRegion clip;
        for (const QRectF& area : effects.areas())
            clip += area.toAlignedRect();
        painter.setClipRegion(clip);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        effects.paint(painter);
        painter.end();
        effects.step();
        ++frames;
    }
    benchmark::DoNotOptimize(image.constBits());
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_EffectsFrame)->ArgName("ratio")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// What the effects cost a tick besides painting: the look at the game (a full level of rocks,
// none gone) and the step.
void BM_EffectsLook(benchmark::State& state)
{
    static const int field[30] = {};
    Sight sight;
    sight.level = 5;
    sight.lives = 3;
    sight.running = true;
    sight.ship = &ships[0];
    for (int i = 0; i < 30; ++i)
        sight.rocks.push_back({ &field[i], 20.0f * i, 15.0f * i, 1 + i % 3 });
    Effects effects;
    effects.look(sight, false);
    for (auto _ : state) {
        effects.look(sight, false);
        effects.step();
        benchmark::DoNotOptimize(effects.areas());
    }
}
BENCHMARK(BM_EffectsLook)->Unit(benchmark::kMicrosecond);

}
