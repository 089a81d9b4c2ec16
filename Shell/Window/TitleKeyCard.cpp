/*
 * Paints a card of the current keys over the one in the title picture once the player's keys
 * differ from the defaults. isEmpty() decides whether there is anything to paint: the keys must
 * differ and the field must still show the image it held when this object was made, so it has to
 * be constructed while the title picture is up. paintOverField() then covers the old card and
 * draws the rows afresh from the host's key table. A change of keys asks the field to redraw.
 */
#include "Shell/Window/TitleKeyCard.h"

#include "Shell/Window/BoundKeys.h"
#include "Platform/ImageView.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

// Where the title picture has its card, in field points, and how it draws it.
const QRectF panel(130, 212, 380, 236);
// The line between the columns, with 14 points left free on either side: keys end at 254 and words
// begin at 282.
constexpr double gutter = 268;
constexpr double firstBaseline = 256;
// Six rows fit: the last baseline is 256 + 5 * 35 = 431, above the card's lower edge at 448. A
// seventh, at 466, would fall outside.
constexpr double rowSpacing = 35;
const QColor panelFill(4, 7, 21); // the picture's panel over its night, opaque to hide the keys under it
const QColor panelEdge(120, 150, 210, 90);
const QColor rim(2, 4, 14, 230);
const QColor keyColour(130, 220, 255);
const QColor wordColour(236, 238, 244);

QFont cardFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// True for text made of the four arrows, U+2190 to U+2193, and the separators rows() puts between
// keys.
bool onlyArrows(const QString& text)
{
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('/') && (c.unicode() < 0x2190 || c.unicode() > 0x2193))
            return false;
    }
    return true;
}

// The rim is stroked first and the letters filled over it, which hides the stroke's inner half and
// leaves about 1.5 points showing outside. The other order would thin the letters.
void drawOutlined(QPainter& painter, const QFont& font, QPointF baseline, const QString& text, const QColor& fill)
{
    QPainterPath path;
    path.addText(baseline, font, text);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(rim, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(path);
}

// The key's font: the picture's own size (larger for arrows, which are small in this face),
// smaller until the keys fit between the card's edge and the gutter.
QFont keyFont(const QString& keys)
{
    int size = onlyArrows(keys) ? 30 : 23;
    QFont font = cardFont(size, true);
    // 268 - 14 - (130 + 14) leaves 110 points for the keys.
    const double room = gutter - 14 - (panel.left() + 14);
    // Shrinks a pixel at a time and stops at 10, whether or not the text fits by then.
    while (size > 10 && QFontMetricsF(font).horizontalAdvance(keys) > room)
        font.setPixelSize(--size);
    return font;
}

}

TitleKeyCard::TitleKeyCard(GameViewHost* host, QObject* owner)
    : QObject(owner)
    , m_host(host)
{
    auto* view = dynamic_cast<ImageView*>(host->view());
    m_title = view ? view->image() : nullptr;
    connect(host, &GameViewHost::gameKeysChanged, this, [this] {
        if (m_host)
            m_host->fieldNeedsDisplay();
    });
    host->addOverlay(this, FieldOverlay::Layer::Picture);
}

TitleKeyCard::~TitleKeyCard()
{
    // The host may have been destroyed first, and the pointer is then null.
    if (m_host)
        m_host->removeOverlay(this);
}

std::vector<TitleKeyCard::Row> TitleKeyCard::rows(const KeyFilter::Table& table)
{
    // With one key a side a space is enough between them. Otherwise a slash marks where the left
    // keys end and the right ones begin.
    const bool oneEach = BoundKeys::keysFor(table, BoundKeys::turnLeft()).size() == 1 && BoundKeys::keysFor(table, BoundKeys::turnRight()).size() == 1;
    const QString space = QStringLiteral(" ");
    QString turn = BoundKeys::names(table, BoundKeys::turnLeft(), space, true) + (oneEach ? space : QStringLiteral(" / "))
        + BoundKeys::names(table, BoundKeys::turnRight(), space, true);
    return {
        { turn, QStringLiteral("turn") },
        { BoundKeys::names(table, BoundKeys::thrust(), space, true), QStringLiteral("thrust") },
        { BoundKeys::names(table, BoundKeys::fire(), space, true), QStringLiteral("fire") },
        { QStringLiteral("Ctrl+N"), QStringLiteral("New Game") },
        { QStringLiteral("Ctrl+P"), QStringLiteral("Pause / resume") },
        { QStringLiteral("Ctrl+Q"), QStringLiteral("Quit") },
    };
}

// The picture's own card is right for the keys it was drawn with.
bool TitleKeyCard::isEmpty() const
{
    if (!m_host || !m_title || m_host->gameKeys() == KeyFilter::defaultTable())
        return true;
    auto* view = dynamic_cast<ImageView*>(m_host->view());
    // Compared by pointer: another image in the field, or a view that is no ImageView, means the
    // title is not showing.
    return !view || view->image() != m_title;
}

// Uses m_host unchecked, so it must be called only when isEmpty() has just returned false.
void TitleKeyCard::paintOverField(QPainter& painter)
{
    painter.save();
    painter.setPen(QPen(panelEdge, 1.2));
    painter.setBrush(panelFill);
    painter.drawRoundedRect(panel, 14, 14);
    const QFont words = cardFont(23, false);
    double baseline = firstBaseline;
    for (const Row& row : rows(m_host->gameKeys())) {
        QFont font = keyFont(row.keys);
        double width = QFontMetricsF(font).horizontalAdvance(row.keys);
        // Keys are set flush right against the gutter: a text 60 wide starts at 268 - 14 - 60 =
        // 194.
        drawOutlined(painter, font, QPointF(gutter - 14 - width, baseline), row.keys, keyColour);
        drawOutlined(painter, words, QPointF(gutter + 14, baseline), row.command, wordColour);
        baseline += rowSpacing;
    }
    painter.restore();
}
