#include "Platform/Start/LateStyleIcons.h"
#include "Platform/TurnedPictures.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <fstream>
#include <gtest/gtest.h>
#include <link.h>
#include <set>
#include <string>

// Qt tries its picture plugins one by one when it must guess a picture's format, loading each
// with the libraries it brings. Before the window's first frame the game loads only the
// decoder the title card needs. (ctest runs each case in a process of its own.)
namespace {

std::set<std::string> pluginsLoaded()
{
    std::set<std::string> plugins;
    dl_iterate_phdr([](dl_phdr_info* info, size_t, void* found) {
        std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (auto at = name.find("/imageformats/"); at != std::string::npos)
            static_cast<std::set<std::string>*>(found)->insert(name.substr(at + 14));
        return 0;
    }, &plugins);
    return plugins;
}

std::string resource(const std::string& name)
{
    std::ifstream in(std::string(ROCKFIELD_RESOURCE_DIR) + "/" + name, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

}

TEST(PicturePlugins, MenuBarIsMadeWithNoPicturePluginLoaded)
{
    QApplication::setStyle(new LateStyleIcons(QApplication::style()));
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&Game"));
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(pluginsLoaded(), std::set<std::string>());
}

TEST(PicturePlugins, MenuBarOverflowArrowIsTheStylesOwn)
{
    auto* late = new LateStyleIcons(QApplication::style());
    QApplication::setStyle(late);
    QIcon arrow = late->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    QIcon own = late->baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    ASSERT_FALSE(own.isNull());
    EXPECT_FALSE(arrow.isNull());
    EXPECT_EQ(arrow.availableSizes(), own.availableSizes());
    for (qreal ratio : { 1.0, 2.0 }) {
        for (int side : { 12, 16, 32 }) {
            SCOPED_TRACE(testing::Message() << side << " at ratio " << ratio);
            QImage shown = arrow.pixmap(QSize(side, side), ratio, QIcon::Normal).toImage();
            EXPECT_FALSE(shown.isNull());
            EXPECT_EQ(shown, own.pixmap(QSize(side, side), ratio, QIcon::Normal).toImage());
            EXPECT_EQ(arrow.pixmap(QSize(side, side), ratio, QIcon::Disabled).toImage(), own.pixmap(QSize(side, side), ratio, QIcon::Disabled).toImage());
        }
    }
}

TEST(PicturePlugins, PicturesLoadOnlyTheirOwnDecoderAndDecodeAsBefore)
{
    const std::string card = resource("IntroScreen.tiff");
    const std::string icon = resource("rockfield.png");
    QImage cardShown = TurnedPictures::decoded(card);
    EXPECT_EQ(pluginsLoaded(), std::set<std::string>({ "libqtiff.so" }));
    QImage iconShown = TurnedPictures::decoded(icon);
    EXPECT_EQ(pluginsLoaded(), std::set<std::string>({ "libqtiff.so" }));

    // Decoded as when Qt guessed the format.
    for (const std::string* bytes : { &card, &icon }) {
        QImage guessed = QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(guessed.isNull());
        EXPECT_EQ(bytes == &card ? cardShown : iconShown, guessed);
    }
    // Bytes of no known format are still guessed at; spoilt ones give no picture.
    EXPECT_TRUE(TurnedPictures::decoded("GIF89a spoilt").isNull());
    EXPECT_TRUE(TurnedPictures::decoded(card.substr(0, 64)).isNull());
}
