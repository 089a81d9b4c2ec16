#include "Platform/Field/RedrawAreas.h"

namespace {

// Beyond this many separate areas a frame is crowded, and joining costs more than it saves.
constexpr size_t mostAreas = 32;

qint64 pixels(const QRect& rect)
{
    return static_cast<qint64>(rect.width()) * rect.height();
}

}

bool RedrawAreas::worthJoining(const QRect& a, const QRect& b) const
{
    return a.intersects(b) || pixels(a.united(b)) - pixels(a) - pixels(b) <= m_slack;
}

QRect RedrawAreas::add(const QRect& area)
{
    if (area.isEmpty() || m_overflowed)
        return area;
    QRect joined = area;
    // A joined box may reach areas that the parts did not: look again until none is left.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto rect = m_rects.begin(); rect != m_rects.end(); ++rect) {
            if (worthJoining(*rect, joined)) {
                joined |= *rect;
                m_rects.erase(rect);
                grew = true;
                break;
            }
        }
    }
    m_rects.push_back(joined);
    m_overflowed = m_rects.size() > mostAreas;
    return joined;
}

void RedrawAreas::clear()
{
    m_rects.clear();
    m_overflowed = false;
}
