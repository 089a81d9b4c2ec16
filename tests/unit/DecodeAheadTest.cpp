#include "Platform/Graphics.h"
#include "Platform/Bundle.h"
#include "Platform/Image.h"
#include "Platform/TurnedPictures.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The title card read and decoded on a thread of its own while the window is built and shown:
// the picture the game then shows is the one the file holds when it is first drawn or
// measured, pixel for pixel.
class DecodeAhead : public testing::Test {
protected:
    DecodeAhead()
        : m_folder(fs::temp_directory_path() / ("rockfield-decode-ahead-" + std::to_string(::getpid())))
        , m_originalPath(Bundle::mainBundle()->resourcePath())
    {
        fs::create_directories(m_folder);
        Bundle::mainBundle()->setResourcePath(m_folder.string());
        Image::forgetNamedImages();
    }
    ~DecodeAhead() override
    {
        Image::forgetNamedImages();
        Bundle::mainBundle()->setResourcePath(m_originalPath);
        fs::remove_all(m_folder);
    }

    std::string bytesOf(const std::string& name)
    {
        std::ifstream in(fs::path(m_originalPath) / name, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(m_folder / name, std::ios::binary | std::ios::trunc) << bytes;
    }

    fs::path m_folder;
    std::string m_originalPath;
};

TEST_F(DecodeAhead, GivesThePicturesOwnPixelsEvenWhenTheLibraryPathsAreEmptiedMeanwhile)
{
    std::string card = bytesOf("IntroScreen.tiff");
    ASSERT_GT(card.size(), 1000u);
    write("IntroScreen.tiff", card);

    Image::decodeAhead("IntroScreen.tiff");
    // As the interface loader does while it is made: the decode has found its plugin first.
    QStringList paths = QCoreApplication::libraryPaths();
    Image::waitUntilDecodersFound();
    QCoreApplication::setLibraryPaths({});
    Image* image = Image::imageNamed("IntroScreen.tiff");
    QCoreApplication::setLibraryPaths(paths);

    ASSERT_NE(image, nullptr);
    QImage expected = TurnedPictures::decoded(card);
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(image->qImage(), expected);
    EXPECT_EQ(Image::imageNamed("IntroScreen.tiff"), image) << "one image for the name";
}

TEST_F(DecodeAhead, AFileChangedOrRemovedSinceIsReadAgain)
{
    std::string card = bytesOf("IntroScreen.tiff");
    std::string backdrop = bytesOf("backdrop.tiff");
    ASSERT_NE(card.size(), backdrop.size());

    write("IntroScreen.tiff", card);
    Image::decodeAhead("IntroScreen.tiff");
    Image::waitUntilDecodersFound();
    write("IntroScreen.tiff", backdrop);
    Image* changed = Image::imageNamed("IntroScreen.tiff");
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->qImage(), TurnedPictures::decoded(backdrop)) << "the file as it is now";

    Image::forgetNamedImages();
    write("IntroScreen.tiff", card);
    Image::decodeAhead("IntroScreen.tiff");
    fs::remove(m_folder / "IntroScreen.tiff");
    EXPECT_EQ(Image::imageNamed("IntroScreen.tiff"), nullptr) << "gone since";

    // Spoilt after the image was made, before its picture is taken.
    Image::forgetNamedImages();
    write("IntroScreen.tiff", card);
    Image::decodeAhead("IntroScreen.tiff");
    Image* spoilt = Image::imageNamed("IntroScreen.tiff");
    ASSERT_NE(spoilt, nullptr);
    write("IntroScreen.tiff", card.substr(0, card.size() / 2));
    EXPECT_TRUE(spoilt->qImage().isNull());
    EXPECT_EQ(spoilt->size().width, 0);
}

TEST_F(DecodeAhead, ASpoiltOrMissingFileGivesNoPictureAndAnUnclaimedOneIsLetGo)
{
    write("IntroScreen.tiff", bytesOf("IntroScreen.tiff").substr(0, 200));
    Image::decodeAhead("IntroScreen.tiff");
    Image* spoilt = Image::imageNamed("IntroScreen.tiff");
    ASSERT_NE(spoilt, nullptr);
    EXPECT_TRUE(spoilt->qImage().isNull());
    EXPECT_EQ(spoilt->size().height, 0);
    QImage canvas(8, 8, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        GraphicsContext context(painter, GraphicsContext::Surface::Opaque);
        spoilt->drawInRect(Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), CompositeSourceOver, 1.0f);
    }
    EXPECT_EQ(canvas.pixel(4, 4), qRgb(0, 0, 0)) << "it draws nothing";

    Image::decodeAhead("no-such-picture.tiff");
    Image::waitUntilDecodersFound();
    EXPECT_EQ(Image::imageNamed("no-such-picture.tiff"), nullptr);

    // Never asked for: waited for and dropped, with nothing left running.
    write("IntroScreen.tiff", bytesOf("IntroScreen.tiff"));
    Image::forgetNamedImages();
    Image::decodeAhead("IntroScreen.tiff");
    Image::forgetNamedImages();
    EXPECT_NE(Image::imageNamed("IntroScreen.tiff"), nullptr);
}
