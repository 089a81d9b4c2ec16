#pragma once

#include "Platform/NumberDisplay.h"
#include "Platform/PropertyCoder.h"
#include "Platform/Sound.h"
#include "Platform/Timer.h"
#include "Source/ZDGameView.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Key codes of the four keys.
enum : uint16_t {
    FireKey = 49,
    LeftKey = 123,
    RightKey = 124,
    ThrustKey = 126,
};

constexpr int64_t tickNanoseconds = 30'000'000;

// A game view made as the interface file makes it, on a virtual clock, with recording
// sounds and displays. On tear-down it checks that every object made during the test is gone.
class GameFixture : public testing::Test {
protected:
    GameFixture();
    ~GameFixture() override;

    // Each is one event of the run loop: the pool is drained after it.
    void newGame();
    void pauseGame();
    void press(uint16_t key);
    void release(uint16_t key);
    // Moves the clock on by whole ticks, delivering the timer's firings.
    void tick(int count = 1);

    // The names played since the last call.
    std::vector<std::string> takeSounds();
    std::vector<ZDRoid*> roids() const;
    std::vector<ZDShot*> shots() const;

    ManualRunLoop m_runLoop;
    SoundRecorder m_sounds;
    DisplayRecorder m_scoreDisplay;
    DisplayRecorder m_livesDisplay;
    ZDGameView* m_gameView { nullptr };

private:
    int64_t m_objectsBefore { 0 };
};

// Scripted random draws.
constexpr int32_t drawOfHalf = 1 << 30;
constexpr int32_t largestDraw = 2147483647;

enum class Edge { Bottom, Top, Left, Right };

// The seven draws of a large asteroid with no spin and angle 0, its frame on the given edge at
// `place` along it (0 to largestDraw), moving by the speeds that the two speed draws give
// (drawOfHalf is at rest; largestDraw is just under 3 points a tick).
std::vector<int32_t> largeRoidDraws(Edge edge, int32_t place, int32_t xSpeedDraw = drawOfHalf, int32_t ySpeedDraw = drawOfHalf);
// The draws of a break-up into `count` (1 to 4) fragments that keep their parent's speed.
std::vector<int32_t> fragmentDraws(int count);

// Makes the view through its class name and initWithCoder, as the application does.
ZDGameView* makeGameView(const std::string& pictureName = {});

// Points in failure messages, with every digit that tells two single-precision values apart.
void PrintTo(const Point& point, std::ostream* out);
