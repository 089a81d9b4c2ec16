/*
 * Keeps a list of held keys, each with the code it went down as. A press consults the table only
 * for a key not in the list. A release goes by the entry alone.
 */
#include "Platform/Field/KeyFilter.h"

#include <Qt>
#include <algorithm>

KeyFilter::Table KeyFilter::defaultTable()
{
    return { { Qt::Key_Space, 49 }, { Qt::Key_Left, 123 }, { Qt::Key_Right, 124 }, { Qt::Key_Up, 126 } };
}

uint16_t KeyFilter::keyCodeFor(int qtKey)
{
    static const Table table = defaultTable();
    auto found = table.find(qtKey);
    return found == table.end() ? otherKey : found->second;
}

uint16_t KeyFilter::codeFor(int qtKey) const
{
    auto found = m_table.find(qtKey);
    return found == m_table.end() ? otherKey : found->second;
}

uint16_t KeyFilter::press(int qtKey)
{
    auto held = std::find_if(m_held.begin(), m_held.end(), [qtKey](const Held& h) { return h.qtKey == qtKey; });
    // A repeated press gets the stored code and no second entry, so one release is enough to
    // remove the key.
    if (held != m_held.end())
        return held->code;
    uint16_t code = codeFor(qtKey);
    m_held.push_back({ qtKey, code });
    return code;
}

std::optional<uint16_t> KeyFilter::release(int qtKey, bool autoRepeat)
{
    if (autoRepeat)
        return std::nullopt;
    auto found = std::find_if(m_held.begin(), m_held.end(), [qtKey](const Held& h) { return h.qtKey == qtKey; });
    if (found == m_held.end())
        return std::nullopt;
    uint16_t code = found->code;
    // Erased before the check below, or the key would find itself and its game code would never
    // come up.
    m_held.erase(found);
    if (code != otherKey && holdsCode(code))
        return std::nullopt;
    return code;
}

std::vector<uint16_t> KeyFilter::releaseAll()
{
    std::vector<uint16_t> codes;
    codes.reserve(m_held.size());
    for (const Held& held : m_held) {
        // Space, A and B held under the default table give 49, 0xFFFF, 0xFFFF: unbound keys are
        // not merged.
        if (held.code == otherKey || std::find(codes.begin(), codes.end(), held.code) == codes.end())
            codes.push_back(held.code);
    }
    m_held.clear();
    return codes;
}

bool KeyFilter::isHeld(int qtKey) const
{
    return std::any_of(m_held.begin(), m_held.end(), [qtKey](const Held& h) { return h.qtKey == qtKey; });
}

bool KeyFilter::holdsCode(uint16_t code) const
{
    return std::any_of(m_held.begin(), m_held.end(), [code](const Held& h) { return h.code == code; });
}
