#include "tests/support/GameFixture.h"

#include "Platform/Image.h"
#include "Platform/Random.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

// Long games played by a random player: keys pressed and released at random, new game and
// pause at random moments, long stretches of ticks. After every event the game's structure
// must hold together. ROCKFIELD_RANDOM_TICKS sets the ticks per seed (for long runs by hand).

namespace {

const uint16_t playerKeys[] = { LeftKey, RightKey, ThrustKey, FireKey, FireKey, 0, 48, 125 };

int64_t ticksPerSeed()
{
    const char* setting = std::getenv("ROCKFIELD_RANDOM_TICKS");
    long long ticks = setting ? std::atoll(setting) : 0;
    return ticks > 0 ? ticks : 50'000;
}

// The key that turns the ship towards the nearest asteroid, or fire when it points at it:
// a player that clears levels now and then, so that level changes are played too.
uint16_t aimingKey(ZDGameView* gameView)
{
    ZDPlayer* ship = gameView->player();
    if (!ship)
        return FireKey;
    Point at = ship->spriteLoc();
    float nearest = 1e9f;
    double wanted = 0;
    for (ZDSprite* roid = gameView->firstRoid(); roid; roid = roid->nextSprite()) {
        float dx = roid->spriteLoc().x - at.x;
        float dy = roid->spriteLoc().y - at.y;
        if (dx * dx + dy * dy < nearest) {
            nearest = dx * dx + dy * dy;
            wanted = std::atan2(dy, dx) * 180 / M_PI;
        }
    }
    double off = std::remainder(wanted - ship->currentAngle(), 360.0);
    if (std::abs(off) <= 10)
        return FireKey;
    return off > 0 ? LeftKey : RightKey;
}

template<typename Sprite>
std::string checkList(Sprite* head, View* field, std::set<View*>& inLists, size_t limit)
{
    std::ostringstream fault;
    ZDSprite* previous = nullptr;
    size_t count = 0;
    for (ZDSprite* sprite = head; sprite; sprite = sprite->nextSprite()) {
        if (sprite->prevSprite() != previous)
            fault << "a back link does not name the sprite before it; ";
        if (sprite->superview() != field)
            fault << "a listed sprite is not on the field; ";
        if (!inLists.insert(sprite).second)
            return fault.str() + "a sprite stands twice in the lists (a cycle?)";
        if (++count > limit)
            return fault.str() + "the list is longer than possible";
        previous = sprite;
    }
    return fault.str();
}

}

// A seed for the generators of both the game and the player; a player that never thrusts
// stays near the centre and so lives long enough to reach the later levels.
struct RandomPlayer {
    unsigned seed;
    bool thrusts;
};

class RandomGames : public GameFixture, public testing::WithParamInterface<RandomPlayer> {
protected:
    // Every fault found, or empty when the game holds together.
    std::string structuralFaults()
    {
        std::ostringstream fault;
        std::set<View*> inLists;
        fault << checkList(m_gameView->firstRoid(), m_gameView, inLists, 1'000'000);
        ZDPlayer* ship = m_gameView->player();
        size_t shotCount = 0;
        if (ship) {
            size_t before = inLists.size();
            fault << checkList(ship->firstShot(), m_gameView, inLists, 5);
            shotCount = inLists.size() - before;
            if (ship->firstShot() && ship->firstShot()->prevSprite())
                fault << "the newest shot has a previous link; ";
        }
        if (shotCount > 5)
            fault << "more than five shots; ";
        for (View* subview : m_gameView->subviews()) {
            if (subview != ship && !inLists.count(subview))
                fault << "a sprite on the field is in no list; ";
        }
        int32_t lives = m_gameView->lives();
        if (lives < 0 || lives > 3)
            fault << "lives out of range: " << lives << "; ";
        if (lives == 0 && m_gameView->updateTimer())
            fault << "a timer runs with no life left; ";
        if (m_runLoop.timerCount() != (m_gameView->updateTimer() ? 1u : 0u))
            fault << "the run loop holds " << m_runLoop.timerCount() << " timers; ";

        // With the pool drained, only what is in play is alive: the view, each sprite and its
        // own picture, the timer, and the shared pictures and sounds.
        int64_t expected = m_objectsInPlayBefore + (m_gameView->updateTimer() ? 1 : 0);
        for (View* subview : m_gameView->subviews())
            expected += 1 + (static_cast<ZDSprite*>(subview)->spriteImage() ? 1 : 0);
        if (ship && ship->superview() != m_gameView)
            expected += 1 + (ship->spriteImage() ? 1 : 0);
        if (Object::liveObjects() != expected)
            fault << Object::liveObjects() << " objects alive where " << expected << " are in play; ";
        return fault.str();
    }

    int64_t m_objectsInPlayBefore { 0 };
};

TEST_P(RandomGames, HoldTogetherUnderAnyInput)
{
    unsigned seed = GetParam().seed;
    Random::srand(seed);
    std::mt19937 player(seed);
    auto chance = [&player](int oneIn) { return std::uniform_int_distribution<int>(0, oneIn - 1)(player) == 0; };

    // The shared pictures and sounds, loaded up front, so that every later object is in play.
    for (const char* name : { "Glass", "Ping", "Bonk", "Basso", "Pop" })
        Sound::soundNamed(name);
    Image::imageNamed("backdrop.tiff");
    Image::imageNamed("IntroScreen.tiff");
    m_objectsInPlayBefore = Object::liveObjects();

    int64_t ticks = ticksPerSeed();
    int games = 0;
    int highestLevel = 0;
    newGame();
    for (int64_t t = 0; t < ticks; ++t) {
        if (chance(4)) {
            uint16_t key = playerKeys[std::uniform_int_distribution<size_t>(0, std::size(playerKeys) - 1)(player)];
            if (key == ThrustKey && !GetParam().thrusts)
                key = 0;
            chance(2) ? press(key) : release(key);
        } else if (chance(2)) {
            uint16_t key = aimingKey(m_gameView);
            press(key);
            if (chance(2))
                release(key == LeftKey ? RightKey : LeftKey);
            if (key == FireKey && chance(3))
                release(FireKey);
        }
        if (chance(20'000) || (m_gameView->lives() == 0 && chance(200))) {
            newGame();
            ++games;
        }
        if (chance(5'000))
            pauseGame();
        if (!m_gameView->updateTimer() && m_gameView->lives() != 0 && chance(300))
            pauseGame();
        tick();
        highestLevel = std::max(highestLevel, m_gameView->level());
        std::string faults = structuralFaults();
        ASSERT_TRUE(faults.empty()) << "seed " << seed << ", tick " << t << ": " << faults;
        m_sounds.clear();
    }
    std::cout << "seed " << seed << ": " << ticks << " ticks, " << games << " new games, highest level " << highestLevel
              << ", score " << m_gameView->score() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Players, RandomGames,
    testing::Values(RandomPlayer { 1u, true }, RandomPlayer { 2u, true }, RandomPlayer { 3u, true }, RandomPlayer { 20261222u, true },
        RandomPlayer { 4u, false }, RandomPlayer { 5u, false }),
    [](const auto& info) { return std::string(info.param.thrusts ? "Seed" : "SteadySeed") + std::to_string(info.param.seed); });
