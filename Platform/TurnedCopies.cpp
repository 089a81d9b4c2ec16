#include "Platform/TurnedCopies.h"

#include "Platform/HeapLayout.h"
#include "Platform/TurnedPictures.h"

#include <QImage>
#include <QPoint>
#include <algorithm>
#include <functional>
#include <iterator>
#include <list>
#include <unordered_map>

namespace {

using TurnedCopies::Key;

// What the cache may hold beyond what one painting pass drew, at one device pixel per point:
// the field's pictures at the screen's size and the turns a level's sprites come back to. A
// denser screen gets more in proportion to its ratio. A window that draws the field with more
// pixels a point than that (three at 1920 by 1440 on a screen of ratio 1) makes every copy
// larger by the square, and the copies a level comes back to are kept whole at that size: 34
// MB at three pixels a point (the field's picture shown 11 MB of it, the turns of its rocks
// the rest), up to a bound reached at four.
constexpr qsizetype budgetBytesPerPixelRatio = 4 * 1024 * 1024;
constexpr qsizetype enlargedBytesPerPixelSquared = 15 * 256 * 1024;
constexpr qsizetype largestBudgetBytes = 64 * 1024 * 1024;
constexpr double mostPixelsPerPoint = 8;

struct KeyHash {
    size_t operator()(const Key& key) const
    {
        auto [a, b, c, d, x, y] = key.mapping;
        size_t hash = std::hash<qint64>()(key.picture);
        for (long long part : { a, b, c, d, x, y })
            hash = hash * 1000003 ^ std::hash<long long>()(part);
        return hash;
    }
};

struct Drawn {
    QImage pixels;
    QPoint offset; // of the drawn pixels from the whole-pixel part of the translation
    qint64 pass { 0 }; // the last painting pass that drew it
    bool reused { false }; // drawn again since it last came to the front
    bool fieldPicture { false }; // the latest copy of a field's picture: stays
};

// Least recently used first out, once the pixels held pass the budget, a copy drawn again
// getting a second round; but what the current painting pass has drawn stays, so that a
// field of many sprites, drawn again, is copied. So does the latest copy of each of the
// field's pictures, counted in the budget: the title card, not drawn during a game, would
// otherwise be decoded whole again at its end (8 MB for a moment) to be copied once more.
class Cache {
public:
    // The program sets this first thing; a test or a benchmark that draws gets it here.
    Cache() { HeapLayout::keepLargeBlocksApart(); }

    const Drawn* find(const Key& key, bool fieldPicture)
    {
        auto found = m_index.find(key);
        if (found == m_index.end())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, found->second);
        found->second->second.pass = TurnedPictures::currentPass();
        found->second->second.reused = true;
        if (fieldPicture)
            letOtherFieldPicturesGo(key.picture);
        return &found->second->second;
    }

    void keep(const Key& key, bool fieldPicture, Drawn drawn)
    {
        const qint64 currentPass = TurnedPictures::currentPass();
        drawn.pass = currentPass;
        drawn.fieldPicture = fieldPicture;
        if (fieldPicture) {
            // At a new size the copy at the old one may go like any other.
            auto [latest, first] = m_fieldPictures.try_emplace(key.picture, key);
            if (!first) {
                if (auto before = m_index.find(latest->second); before != m_index.end())
                    before->second->second.fieldPicture = false;
                latest->second = key;
            }
            // The field shows one of its pictures at a time: the copy of another not drawn in
            // this pass (the title card's, once a game begins) goes now. Kept, it was the
            // whole screen's pixels again for the length of every game.
            letOtherFieldPicturesGo(key.picture);
        }
        m_bytes += drawn.pixels.sizeInBytes();
        m_order.emplace_front(key, std::move(drawn));
        auto made = m_order.begin();
        m_index.emplace(key, made);
        // A copy that stays goes to the front: each is passed over twice at most, once for its
        // second round and once as a field's picture.
        for (size_t looked = 2 * m_order.size(); m_bytes > m_budget && m_order.back().second.pass != currentPass && looked > 0; --looked) {
            // A copy drawn again since it came to the front (a ship's heading it turns back
            // to) gets another round; a spinning sprite's headings, seen once a turn, go first.
            if (m_order.back().second.reused || m_order.back().second.fieldPicture) {
                m_order.back().second.reused = false;
                m_order.splice(m_order.begin(), m_order, std::prev(m_order.end()));
                continue;
            }
            m_bytes -= m_order.back().second.pixels.sizeInBytes();
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
    }

    void drawingAt(double ratio, double pixelsPerPoint)
    {
        double scale = std::clamp(ratio, 1.0, mostPixelsPerPoint);
        double points = std::clamp(pixelsPerPoint, scale, mostPixelsPerPoint);
        double budget = std::min(static_cast<double>(budgetBytesPerPixelRatio) * scale + static_cast<double>(enlargedBytesPerPixelSquared) * (points * points - scale * scale),
            static_cast<double>(largestBudgetBytes));
        // The last size drawn at: a window made small again lets the large copies go as new
        // ones come.
        m_budget = static_cast<qsizetype>(budget);
    }

    qsizetype bytes() const { return m_bytes; }
    qsizetype budget() const { return m_budget; }

    void letOtherFieldPicturesGo(qint64 shown)
    {
        // Mostly the one shown is the only one: nothing to look at for each area redrawn.
        if (m_fieldPictures.size() < 2)
            return;
        const qint64 currentPass = TurnedPictures::currentPass();
        for (auto other = m_fieldPictures.begin(); other != m_fieldPictures.end();) {
            auto copy = m_index.find(other->second);
            if (other->first == shown || (copy != m_index.end() && copy->second->second.pass == currentPass)) {
                ++other;
                continue;
            }
            if (copy != m_index.end()) {
                m_bytes -= copy->second->second.pixels.sizeInBytes();
                m_order.erase(copy->second);
                m_index.erase(copy);
            }
            other = m_fieldPictures.erase(other);
        }
    }

    void forget(qint64 picture)
    {
        auto latest = m_fieldPictures.find(picture);
        if (latest == m_fieldPictures.end())
            return;
        if (auto copy = m_index.find(latest->second); copy != m_index.end())
            copy->second->second.fieldPicture = false;
        m_fieldPictures.erase(latest);
    }

private:
    std::list<std::pair<Key, Drawn>> m_order;
    std::unordered_map<Key, std::list<std::pair<Key, Drawn>>::iterator, KeyHash> m_index;
    qsizetype m_bytes { 0 };
    qsizetype m_budget { budgetBytesPerPixelRatio };
    std::unordered_map<qint64, Key> m_fieldPictures; // the key of each one's latest copy
};

Cache& cache()
{
    static Cache cache;
    return cache;
}

std::unordered_map<Key, Drawn, KeyHash>& drawnAfresh()
{
    static std::unordered_map<Key, Drawn, KeyHash> drawn;
    return drawn;
}

}

// Asked for every picture drawn: the lookup is inlined whole.
[[gnu::flatten]] bool TurnedCopies::find(const Key& key, bool fieldPicture, QImage& pixels, QPoint& offset)
{
    const Drawn* found = cache().find(key, fieldPicture);
    if (!found)
        return false;
    pixels = found->pixels;
    offset = found->offset;
    return true;
}

void TurnedCopies::keep(const Key& key, bool fieldPicture, const QImage& pixels, const QPoint& offset)
{
    cache().keep(key, fieldPicture, Drawn { pixels, offset });
}

bool TurnedCopies::findAfresh(const Key& key, QImage& pixels, QPoint& offset)
{
    auto found = drawnAfresh().find(key);
    if (found == drawnAfresh().end())
        return false;
    pixels = found->second.pixels;
    offset = found->second.offset;
    return true;
}

void TurnedCopies::keepAfresh(const Key& key, const QImage& pixels, const QPoint& offset)
{
    drawnAfresh().emplace(key, Drawn { pixels, offset });
}

void TurnedCopies::forgetAfresh()
{
    drawnAfresh().clear();
}

void TurnedCopies::drawingAt(double ratio, double pixelsPerPoint)
{
    cache().drawingAt(ratio, pixelsPerPoint);
}

qsizetype TurnedCopies::bytes()
{
    return cache().bytes();
}

qsizetype TurnedCopies::budget()
{
    return cache().budget();
}

void TurnedCopies::startPass()
{
    drawnAfresh().clear();
}

void TurnedCopies::forget(qint64 picture)
{
    cache().forget(picture);
}

qsizetype TurnedPictures::cachedBytes()
{
    return TurnedCopies::bytes();
}

qsizetype TurnedPictures::budgetBytes()
{
    return TurnedCopies::budget();
}
