/*
 * Reduces a game's state to one number, so that two runs can be compared by a single value.
 * stateDigest feeds the view's counters, the player, the roids and the shots to one Digest, whose
 * hash depends on their order as well as their values. Adding, dropping, reordering or widening a
 * field therefore changes the digests, and those already stored in scripts would no longer match.
 * formatDigest writes the number in the form that the script parser reads back.
 */
#include "Records/StateDigest.h"

#include "Source/ZDGameView.h"

#include <bit>
#include <type_traits>

namespace {

// 64-bit FNV-1a over the values, each taken as its fixed-width bytes, low byte first.
class Digest {
public:
    template<typename T>
    void add(T value)
    {
        if constexpr (std::is_same_v<T, float>) {
            add(std::bit_cast<uint32_t>(value));
        } else if constexpr (std::is_same_v<T, bool>) {
            add(static_cast<uint8_t>(value));
        } else {
            // Shifting the unsigned form gives the same bytes on any machine: an int32_t of -2
            // goes in as fe, ff, ff, ff.
            auto bits = static_cast<std::make_unsigned_t<T>>(value);
            for (size_t i = 0; i < sizeof(T); ++i) {
                m_hash ^= static_cast<uint8_t>(bits >> (8 * i));
                m_hash *= 0x100000001b3ull;
            }
        }
    }
    void add(Point p)
    {
        add(p.x);
        add(p.y);
    }
    void add(const Rect& r)
    {
        add(r.origin);
        add(r.size.width);
        add(r.size.height);
    }
    void addSprite(const ZDSprite& sprite)
    {
        add(sprite.spriteLoc());
        add(sprite.spriteSpeed());
        add(sprite.frame());
        add(sprite.currentAngle());
        add(sprite.rotateSpeed());
    }
    uint64_t value() const { return m_hash; }

private:
    uint64_t m_hash { 0xcbf29ce484222325ull };
};

}

uint64_t stateDigest(const ZDGameView& gameView)
{
    Digest digest;
    digest.add(gameView.level());
    digest.add(gameView.score());
    digest.add(gameView.lives());
    digest.add(gameView.numRoids());
    digest.add(gameView.updateTimer() != nullptr);

    ZDPlayer* player = gameView.player();
    // Whether there is a player goes in before its fields, so that a missing player is told apart
    // from what follows.
    digest.add(player != nullptr);
    if (player) {
        digest.addSprite(*player);
        digest.add(player->age());
        digest.add(player->shielded());
        digest.add(player->updateCycle());
        digest.add(player->numShots());
        digest.add(player->leftKeyPressed());
        digest.add(player->rightKeyPressed());
        digest.add(player->upKeyPressed());
        digest.add(player->fireKeyPressed());
    }

    // Each list ends with a count, so that a sprite cannot pass for one of the next list.
    uint32_t roids = 0;
    for (ZDSprite* sprite = gameView.firstRoid(); sprite; sprite = sprite->nextSprite(), ++roids) {
        digest.addSprite(*sprite);
        // The cast is unchecked: it relies on this list holding nothing but ZDRoid objects, as the
        // shot loop does for ZDShot.
        digest.add(static_cast<ZDRoid*>(sprite)->size());
    }
    digest.add(roids);
    uint32_t shots = 0;
    for (ZDSprite* sprite = player ? player->firstShot() : nullptr; sprite; sprite = sprite->nextSprite(), ++shots) {
        digest.addSprite(*sprite);
        digest.add(static_cast<ZDShot*>(sprite)->age());
    }
    digest.add(shots);
    return digest.value();
}

std::string formatDigest(uint64_t digest)
{
    constexpr char hex[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the right, the lowest four bits first, and keeps the leading zeros: 0x1f becomes
    // fourteen zeros and "1f".
    for (int i = 15; i >= 0; --i, digest >>= 4)
        text[static_cast<size_t>(i)] = hex[digest & 15];
    return text;
}
