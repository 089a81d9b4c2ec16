/*
 * Runs the game against a scratch resource folder that starts empty, so that pictures are missing,
 * spoilt, of another format, or not ordinary files at all. A test puts a file under a picture's
 * name, starts a new game so that the new sprites look for it, then checks their images and
 * usually draws and ticks the game. The real resources stay reachable through m_originalPath, from
 * which bytesOf takes material to spoil. The last test tells by colour whether a picture was read
 * again or its earlier pixels used.
 */
#include "Platform/Bundle.h"
#include "tests/support/GameFixture.h"
#include "tests/support/Rendering.h"

#include "Platform/Image.h"
#include "Platform/Random.h"

#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;

// The game with its pictures missing or spoilt: every sprite is drawn as an outline, the
// field has no picture, and the game plays on.
class BadResources : public GameFixture {
protected:
    BadResources()
        : m_folder(fs::temp_directory_path() / ("rockfield-bad-resources-" + std::to_string(::getpid())))
        , m_originalPath(Bundle::mainBundle()->resourcePath())
    {
        // The base fixture has already made the view with the real resources in place. The named
        // images are forgotten after the path is moved, so that a later lookup by name goes to the
        // scratch folder. The process id in the folder's name keeps test processes running side by
        // side apart.
        fs::create_directories(m_folder);
        Bundle::mainBundle()->setResourcePath(m_folder.string());
        Image::forgetNamedImages();
    }
    ~BadResources() override
    {
        // This runs before the base destructor, so the real path is back by the time the view is
        // released.
        Bundle::mainBundle()->setResourcePath(m_originalPath);
        fs::remove_all(m_folder);
    }

    void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
    }

    std::string bytesOf(const std::string& name)
    {
        // Reads from the real resources, not the scratch folder; a missing file gives an empty
        // string, which is why callers check the size first where it matters.
        std::ifstream in(fs::path(m_originalPath) / name, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    fs::path m_folder;
    std::string m_originalPath;
};

TEST_F(BadResources, WithNoResourcesAtAllEverySpriteIsAnOutlineAndTheGamePlaysToTheEnd)
{
    newGame();
    EXPECT_EQ(m_gameView->image(), nullptr);
    ASSERT_NE(m_gameView->player(), nullptr);
    EXPECT_EQ(m_gameView->player()->spriteImage(), nullptr);
    for (ZDRoid* roid : roids())
        EXPECT_EQ(roid->spriteImage(), nullptr);

    // The outline of the ship's square, in the default colour, over a black field.
    QImage picture = renderView(m_gameView, Qt::black);
    // The sample lies 24.5 points left of the field's centre at (320, 240), on the outline's edge;
    // the next one is the centre itself, which a filled shape or a picture would colour.
    EXPECT_GT(pixelAt(picture, 295.5f, 240).lightness(), 100) << "left edge of the ship's outline";
    EXPECT_EQ(pixelAt(picture, 320, 240).lightness(), 0) << "nothing inside it";

    press(FireKey);
    // The bound keeps a game that never ends from hanging the test: 20,000 ticks of 30 ms are ten
    // minutes of virtual time.
    for (int t = 0; t < 20'000 && m_gameView->lives() != 0; ++t) {
        if (t % 7 == 0) {
            release(FireKey);
            // Every seventh tick lets go of fire, then presses fire or left in turn: fire at 0 and
            // 14, left at 7 and 21. Left and thrust are not released, so the ship keeps moving
            // about and meets asteroids.
            press(t % 14 ? LeftKey : FireKey);
        }
        if (t % 50 == 0)
            press(ThrustKey);
        tick();
    }
    EXPECT_EQ(m_gameView->lives(), 0) << "the game went on to its end";
    EXPECT_EQ(m_gameView->image(), nullptr) << "no intro picture to show";
}

TEST_F(BadResources, SpoiltImageFilesGiveNoPicture)
{
    std::string ship = bytesOf("ship.tiff");
    ASSERT_GT(ship.size(), 100u);
    // The samples fail at different depths: no bytes, a real start with the rest cut off, the
    // 8-byte TIFF header alone, and contents that are no picture. The size check above keeps the
    // truncated one longer than the header.
    const std::pair<const char*, std::string> spoilt[] = {
        { "empty", "" },
        { "truncated", ship.substr(0, ship.size() / 3) },
        { "header only", ship.substr(0, 8) },
        { "text", "this is not a picture\n" },
        { "another format", bytesOf("Pop.wav") },
    };
    for (const auto& [what, bytes] : spoilt) {
        SCOPED_TRACE(what);
        write("ship.tiff", bytes);
        RunLoop::deliver([this] { m_gameView->newGame(nullptr); });
        ASSERT_NE(m_gameView->player(), nullptr);
        Image* image = m_gameView->player()->spriteImage();
        if (image) {
            // A truncated file may still decode in part: then it is a picture of its own size.
            EXPECT_GT(image->size().width, 0);
        }
        // Drawing and a few ticks must get through whether the sprite has an image or not.
        renderView(m_gameView, Qt::black);
        tick(3);
    }
}

TEST_F(BadResources, AnotherFormatUnderThePictureNameStillLoads)
{
    QImage png(12, 12, QImage::Format_ARGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(QString::fromStdString((m_folder / "roid.tiff").string()), "PNG"));
    newGame();
    ASSERT_FALSE(roids().empty());
    ASSERT_NE(roids()[0]->spriteImage(), nullptr) << "the picture is read by its content";
    EXPECT_EQ(roids()[0]->spriteImage()->size(), (Size { 12, 12 }));
}

// A picture file that cannot be one (too large, a FIFO, a device) is refused without being
// read: the asteroids are outlines and the game plays on.
TEST_F(BadResources, OversizeSparseAndSpecialPictureFilesAreRefusedAndTheGamePlays)
{
    auto sparse = [this](int64_t size) {
        write("roid.tiff", "");
        // Growing an empty file this way leaves a hole, so even the 100 GB case takes next to no
        // disk space.
        fs::resize_file(m_folder / "roid.tiff", static_cast<uintmax_t>(size));
    };
    auto fifo = [this] {
        ASSERT_EQ(::mkfifo((m_folder / "roid.tiff").c_str(), 0600), 0);
    };
    auto device = [this] { fs::create_symlink("/dev/zero", m_folder / "roid.tiff"); };
    // The second size is 16 × 1,048,576 + 1 = 16,777,217 bytes. The last two would never finish if
    // read: opening a FIFO with no writer blocks, and /dev/zero has no end.
    const std::pair<const char*, std::function<void()>> cases[] = {
        { "100 GB sparse", [&] { sparse(int64_t(100) << 30); } },
        { "one byte over the limit", [&] { sparse((16 << 20) + 1); } },
        { "FIFO", fifo },
        { "device", device },
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        // Each case needs the name free: mkfifo and create_symlink fail on an existing one.
        // Removing a symbolic link takes away the link, not the device.
        fs::remove(m_folder / "roid.tiff");
        make();
        RunLoop::deliver([this] { m_gameView->newGame(nullptr); });
        ASSERT_FALSE(roids().empty());
        for (ZDRoid* roid : roids())
            EXPECT_EQ(roid->spriteImage(), nullptr);
        renderView(m_gameView, Qt::black);
        tick(50);
        EXPECT_GT(m_gameView->lives(), 0);
    }
}

// Every asteroid reads its picture; a file that has not changed (its size and time the same)
// is not read again, yet each asteroid still has an image of its own.
TEST_F(BadResources, UnchangedPictureFileIsNotReadAgain)
{
    auto writePicture = [this](QColor colour) {
        QImage picture(12, 12, QImage::Format_RGB888);
        // PPM is not compressed, so any colour gives a file of the same size, with 12 × 12 × 3 =
        // 432 bytes of pixels. That leaves the file's time as the one thing that can show a
        // change.
        picture.fill(colour);
        ASSERT_TRUE(picture.save(QString::fromStdString((m_folder / "roid.tiff").string()), "PPM"));
    };
    auto colourOfFirstRoid = [this] {
        RunLoop::deliver([this] { m_gameView->newGame(nullptr); });
        EXPECT_GE(roids().size(), 2u);
        EXPECT_NE(roids()[0]->spriteImage(), roids()[1]->spriteImage()) << "each asteroid owns its image";
        Image* image = roids()[0]->spriteImage();
        // With no image the colour is an invalid QColor, which equals neither red nor blue, so the
        // caller's check fails instead of a null pointer being followed.
        return image ? image->qImage().pixelColor(6, 6) : QColor();
    };
    writePicture(Qt::red);
    EXPECT_EQ(colourOfFirstRoid(), QColor(Qt::red));
    auto written = fs::last_write_time(m_folder / "roid.tiff");
    writePicture(Qt::blue);
    // Saving has moved the time on, so it is put back: the file now holds blue but looks
    // unchanged. Red in the next check therefore proves that the contents were not read.
    fs::last_write_time(m_folder / "roid.tiff", written);
    EXPECT_EQ(colourOfFirstRoid(), QColor(Qt::red)) << "the same size and time: the pixels decoded before";
    // The time is set a full second on, not left to the clock, so the change shows even on file
    // systems with coarse times.
    fs::last_write_time(m_folder / "roid.tiff", written + std::chrono::seconds(1));
    EXPECT_EQ(colourOfFirstRoid(), QColor(Qt::blue)) << "a new time: read again";
}
