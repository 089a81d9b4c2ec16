#include "FieldSigns.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor boardColour(8, 10, 24, 200);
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

// One sign: its title and lines, on a dark board with an amber edge. Sizes in field points.
void paintSign(QPainter& painter, const Sign& sign)
{
    bool centre = sign.place == Sign::Place::Centre;
    QFont titleFont = signFont(centre ? 44 : 18, true);
    QFont lineFont = signFont(centre ? 17 : 12, false);
    QFontMetricsF titleMetrics(titleFont);
    QFontMetricsF lineMetrics(lineFont);
    QString title = QString::fromStdString(sign.title);
    double width = titleMetrics.horizontalAdvance(title);
    double height = titleMetrics.height();
    for (const std::string& line : sign.lines) {
        width = std::max(width, lineMetrics.horizontalAdvance(QString::fromStdString(line)));
        height += lineMetrics.lineSpacing();
    }
    double margin = centre ? 22 : 8;
    QSizeF board(width + 2 * margin, height + 2 * margin);
    // Above the middle, where a new ship appears, so that the ship stays in sight.
    QPointF corner = centre ? QPointF((GameViewHost::fieldWidth - board.width()) / 2, GameViewHost::fieldHeight * 0.3 - board.height() / 2)
                            : QPointF(10, 10);
    QRectF area(corner, board);

    painter.save();
    QPainterPath outline;
    outline.addRoundedRect(area, centre ? 12 : 6, centre ? 12 : 6);
    painter.fillPath(outline, boardColour);
    painter.setPen(QPen(edgeColour, centre ? 2 : 1.5));
    painter.drawPath(outline);

    double y = area.top() + margin;
    painter.setFont(titleFont);
    painter.setPen(titleColour);
    painter.drawText(QRectF(area.left(), y, area.width(), titleMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, title);
    y += titleMetrics.height();
    painter.setFont(lineFont);
    painter.setPen(lineColour);
    for (const std::string& line : sign.lines) {
        painter.drawText(QRectF(area.left(), y, area.width(), lineMetrics.lineSpacing()), Qt::AlignHCenter | Qt::AlignVCenter,
            QString::fromStdString(line));
        y += lineMetrics.lineSpacing();
    }
    painter.restore();
}

}

FieldSigns& FieldSigns::of(GameViewHost* host)
{
    if (auto* signs = host->findChild<FieldSigns*>(QString(), Qt::FindDirectChildrenOnly))
        return *signs;
    return *new FieldSigns(host);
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
    if (found != m_signs.end() && found->second == sign)
        return;
    m_signs[name] = std::move(sign);
    if (m_host)
        m_host->fieldNeedsDisplay();
}

void FieldSigns::hide(const std::string& name)
{
    if (m_signs.erase(name) && m_host)
        m_host->fieldNeedsDisplay();
}

const Sign* FieldSigns::shown(const std::string& name) const
{
    auto found = m_signs.find(name);
    return found == m_signs.end() ? nullptr : &found->second;
}

void FieldSigns::paintOverField(QPainter& painter)
{
    for (const auto& [name, sign] : m_signs)
        paintSign(painter, sign);
}
