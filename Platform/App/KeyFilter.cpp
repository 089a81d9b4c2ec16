/*
 * Keeps a list of the keys that are down, so that a key-up goes out only for a key whose press was
 * recorded.
 */
#include "KeyFilter.h"

#include <Qt>
#include <algorithm>

uint16_t KeyFilter::keyCodeFor(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Space:
        return 49;
    case Qt::Key_Left:
        return 123;
    case Qt::Key_Right:
        return 124;
    case Qt::Key_Up:
        return 126;
    default:
        return otherKey;
    }
}

uint16_t KeyFilter::press(int qtKey)
{
    // One entry per key however often it repeats, since release erases just one.
    if (!isHeld(qtKey))
        m_held.push_back(qtKey);
    return keyCodeFor(qtKey);
}

std::optional<uint16_t> KeyFilter::release(int qtKey, bool autoRepeat)
{
    // The key stays held through a repeat: Left pressed, repeated once and let go gives 123 for
    // both presses and for one key-up.
    if (autoRepeat)
        return std::nullopt;
    auto found = std::find(m_held.begin(), m_held.end(), qtKey);
    if (found == m_held.end())
        return std::nullopt;
    m_held.erase(found);
    return keyCodeFor(qtKey);
}

std::vector<uint16_t> KeyFilter::releaseAll()
{
    std::vector<uint16_t> codes;
    codes.reserve(m_held.size());
    for (int key : m_held)
        codes.push_back(keyCodeFor(key));
    m_held.clear();
    return codes;
}

bool KeyFilter::isHeld(int qtKey) const
{
    return std::find(m_held.begin(), m_held.end(), qtKey) != m_held.end();
}
