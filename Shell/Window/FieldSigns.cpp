#include "Shell/Window/FieldSigns.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

const QColor boardColour(8, 10, 24, 225);
const QColor edgeColour(255, 176, 64); // the amber of the shots and the title
const QColor titleColour(255, 196, 96);
const QColor lineColour(230, 232, 240);

QFont signFont(double pixelSize, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setBold(bold);
    return font;
}

struct Fonts {
    QFont title, line;
    double margin;
    explicit Fonts(const Sign& sign)
    {
        bool centre = sign.place == Sign::Place::Centre;
        // Small enough that two boards side by side leave a ship's room between them.
        title = signFont(centre ? 38 : 18, true);
        line = signFont(centre ? 16 : 12, false);
        margin = centre ? 18 : 8;
    }
};

QSizeF boardSize(const Sign& sign)
{
    Fonts fonts(sign);
    QFontMetricsF titleMetrics(fonts.title);
    QFontMetricsF lineMetrics(fonts.line);
    double width = titleMetrics.horizontalAdvance(QString::fromStdString(sign.title));
    double height = titleMetrics.height();
    for (const std::string& line : sign.lines) {
        width = std::max(width, lineMetrics.horizontalAdvance(QString::fromStdString(line)));
        height += lineMetrics.lineSpacing();
    }
    return QSizeF(width + 2 * fonts.margin, height + 2 * fonts.margin);
}

// The places a sign may stand, the best first. A board in the middle goes above the middle,
// where a new ship appears, so that the ship stays in sight; then below the title's name,
// then at the bottom, then to either side. A tag goes to a corner.
std::vector<QPointF> candidates(const Sign& sign, QSizeF board)
{
    constexpr double edge = 10;
    double width = GameViewHost::fieldWidth, height = GameViewHost::fieldHeight;
    double right = width - edge - board.width(), bottom = height - edge - board.height();
    if (sign.place == Sign::Place::TopLeft)
        return { { edge, edge }, { right, edge }, { edge, bottom }, { right, bottom } };
    std::vector<QPointF> places;
    for (double top : { height * 0.3 - board.height() / 2, 180.0, bottom }) {
        for (double left : { (width - board.width()) / 2, edge, right })
            places.emplace_back(left, std::clamp(top, edge, bottom));
    }
    return places;
}

// One sign: its title and lines, on a dark board with an amber edge. Sizes in field points.
void paintSign(QPainter& painter, const Sign& sign, const QRectF& area)
{
    bool centre = sign.place == Sign::Place::Centre;
    Fonts fonts(sign);
    QFontMetricsF titleMetrics(fonts.title);
    QFontMetricsF lineMetrics(fonts.line);

    painter.save();
    QPainterPath outline;
    outline.addRoundedRect(area, centre ? 12 : 6, centre ? 12 : 6);
    painter.fillPath(outline, boardColour);
    painter.setPen(QPen(edgeColour, centre ? 2 : 1.5));
    painter.drawPath(outline);

    double y = area.top() + fonts.margin;
    painter.setFont(fonts.title);
    painter.setPen(titleColour);
    painter.drawText(QRectF(area.left(), y, area.width(), titleMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, QString::fromStdString(sign.title));
    y += titleMetrics.height();
    painter.setFont(fonts.line);
    painter.setPen(lineColour);
    for (const std::string& line : sign.lines) {
        painter.drawText(QRectF(area.left(), y, area.width(), lineMetrics.lineSpacing()), Qt::AlignHCenter | Qt::AlignVCenter,
            QString::fromStdString(line));
        y += lineMetrics.lineSpacing();
    }
    painter.restore();
}

}

FieldSigns::FieldSigns(GameViewHost* host)
    : QObject(host)
    , m_host(host)
{
    host->addOverlay(this, FieldOverlay::Layer::Signs);
}

void FieldSigns::show(const std::string& name, Sign sign)
{
    auto found = m_signs.find(name);
    // An equal sign asks for no redraw, so a caller may repeat show() freely.
    if (found != m_signs.end() && found->second == sign)
        return;
    m_signs[name] = std::move(sign);
    if (m_host)
        m_host->fieldNeedsDisplay();
}

void FieldSigns::hide(const std::string& name)
{
    // erase() returns 0 for a name not shown, so hiding twice asks for no redraw either.
    if (m_signs.erase(name) && m_host)
        m_host->fieldNeedsDisplay();
}

// The pointer is into the map: hiding the name ends it, and showing another sign under the name
// changes what it points to.
const Sign* FieldSigns::shown(const std::string& name) const
{
    auto found = m_signs.find(name);
    return found == m_signs.end() ? nullptr : &found->second;
}

void FieldSigns::keepClear(std::vector<QRectF> areas)
{
    if (areas == m_keepClear)
        return;
    std::map<std::string, QRectF> before = places();
    m_keepClear = std::move(areas);
    if (places() != before && m_host)
        m_host->fieldNeedsDisplay();
}

std::map<std::string, QRectF> FieldSigns::places() const
{
    std::map<std::string, QRectF> placed;
    std::vector<QRectF> taken = m_keepClear;
    for (const auto& [name, sign] : m_signs) {
        QSizeF board = boardSize(sign);
        std::vector<QPointF> places = candidates(sign, board);
        // None clear at all: the first place, as the sign always stood.
        QRectF chosen(places.front(), board);
        for (const QPointF& corner : places) {
            QRectF area(corner, board);
            if (std::none_of(taken.begin(), taken.end(), [&](const QRectF& kept) { return kept.intersects(area); })) {
                chosen = area;
                break;
            }
        }
        placed[name] = chosen;
        taken.push_back(chosen);
    }
    return placed;
}

void FieldSigns::paintOverField(QPainter& painter)
{
    std::map<std::string, QRectF> placed = places();
    for (const auto& [name, sign] : m_signs)
        paintSign(painter, sign, placed[name]);
}
