#pragma once

#include <QProxyStyle>

// The application's style, but with the menu bar's overflow arrow read from the style only
// when it is first shown. Qt's menu bar asks for that icon as it is made, and reading the
// style's picture file tries every picture plugin installed (nine here, with the libraries
// they bring) before the window's first frame; the arrow shows only when the menus do not
// fit, which the game's few menus always do.
class LateStyleIcons : public QProxyStyle {
public:
    explicit LateStyleIcons(QStyle* style);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
};
