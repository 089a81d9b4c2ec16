/*
 * Puts off reading the style's toolbar extension icon until something looks at it. The proxy style
 * hands out a QIcon around an engine that knows only the style and which icon; the first draw,
 * size or null query fetches the real one, and later ones reuse it.
 */
#include "Platform/Start/LateStyleIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace {

// Draws the style's own icon, asked for at the first look.
class StyleIconWhenShown : public QIconEngine {
public:
    StyleIconWhenShown(QStyle* style, QStyle::StandardPixmap which)
        : m_style(style)
        , m_which(which)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }

    // Asked with the size in device pixels, as QIcon asks its engine.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // QIcon::pixmap takes points, so 48 device pixels at scale 2 are asked for as 24 at ratio
        // 2.
        return icon().pixmap(size / scale, scale, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }

    bool isNull() override { return icon().isNull(); }

    QIconEngine* clone() const override { return new StyleIconWhenShown(*this); }

private:
    const QIcon& icon()
    {
        if (!m_asked) {
            // Set even when the style is gone, so a null icon is kept and not asked for again.
            m_asked = true;
            if (m_style)
                m_icon = m_style->standardIcon(m_which);
        }
        return m_icon;
    }

    QPointer<QStyle> m_style; // not owned
    QStyle::StandardPixmap m_which;
    bool m_asked = false;
    QIcon m_icon;
};

}

LateStyleIcons::LateStyleIcons(QStyle* style)
    : QProxyStyle(style)
{
}

QIcon LateStyleIcons::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // Put off only without an option, as the engine passes none on later. It gets the base style,
    // since this proxy would return another late icon.
    if (icon == SP_ToolBarHorizontalExtensionButton && !option)
        return QIcon(new StyleIconWhenShown(baseStyle(), icon));
    return QProxyStyle::standardIcon(icon, option, widget);
}
