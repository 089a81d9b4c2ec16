#pragma once

#include <QRect>
#include <vector>

// The areas of the field asked to be redrawn before the next painting, kept as a few
// rectangles that do not overlap. Each rectangle costs a pass over the game's views and a
// request to the window system, so areas that overlap are taken together, and so are
// neighbours whose common box adds few pixels: a sprite's old and new places become one.
class RedrawAreas {
public:
    // `slack`: the most pixels that joining two separate areas may add.
    explicit RedrawAreas(qint64 slack)
        : m_slack(slack)
    {
    }

    // Takes an area in; gives the rectangle that now holds it. Once more areas were asked for
    // than are worth keeping apart (a crowded field), the rest are given back as they came
    // and not kept: the painting then goes by the region Qt gathered.
    QRect add(const QRect& area);
    const std::vector<QRect>& rects() const { return m_rects; }
    bool overflowed() const { return m_overflowed; }
    void clear();

private:
    bool worthJoining(const QRect& a, const QRect& b) const;

    qint64 m_slack;
    std::vector<QRect> m_rects;
    bool m_overflowed { false };
};
