#include "Platform/Bundle.h"
#include "Platform/DecodingAhead.h"
#include "Platform/Graphics.h"
#include "Platform/Image.h"
#include "Platform/LibraryPathsGate.h"
#include "Platform/TurnedPictures.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The title card read and decoded on a thread of its own while the window is built and shown:
// the picture the game then shows is the one the file holds when it is first drawn or
// measured, pixel for pixel.
class DecodeAhead : public testing::Test {
protected:
    // The process id in the folder name keeps test programs that run at the same time out of each
    // other's files. The real path is saved here, before the body replaces it.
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

    // Reads from the saved path, so it still finds the real resources after the bundle has been
    // pointed at the test folder. A missing file gives an empty string, which the size checks in
    // the tests catch.
    std::string bytesOf(const std::string& name)
    {
        std::ifstream in(fs::path(m_originalPath) / name, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    void write(const std::string& name, const std::string& bytes)
    {
        // The temporary stream closes at the end of the statement, so the whole file is in place
        // before the next call looks at it.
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
    // As the interface loader does while it is made: the paths emptied under the guard.
    QStringList paths = QCoreApplication::libraryPaths();
    Image* image = nullptr;
    {
        DecodingAhead::LibraryPathsChange change;
        QCoreApplication::setLibraryPaths({});
        image = Image::imageNamed("IntroScreen.tiff");
        QCoreApplication::setLibraryPaths(paths);
    }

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
    DecodingAhead::waitUntilDecodersFound();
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
    DecodingAhead::waitUntilDecodersFound();
    EXPECT_EQ(Image::imageNamed("no-such-picture.tiff"), nullptr);

    // Never asked for: waited for and dropped, with nothing left running.
    write("IntroScreen.tiff", bytesOf("IntroScreen.tiff"));
    Image::forgetNamedImages();
    Image::decodeAhead("IntroScreen.tiff");
    Image::forgetNamedImages();
    EXPECT_NE(Image::imageNamed("IntroScreen.tiff"), nullptr);
}

// While a Held is held at the gate, another thread asking for an Asked waits there (the gate
// counting as many lookups and changes waiting as said), and goes on once it is let go.
template<typename Asked, typename Held, typename... Args>
void expectToWait(LibraryPathsGate& gate, int lookupsWaiting, int changesWaiting, Args&... args)
{
    std::optional<Held> held(std::in_place, gate);
    std::atomic<bool> through { false };
    std::thread asker([&] {
        Asked asked(args...);
        through = true;
    });
    EXPECT_TRUE(gate.waitUntilWaiting(lookupsWaiting, changesWaiting, 30s)) << "the asker waits";
    EXPECT_FALSE(through) << "through while the other is held";
    held.reset();
    asker.join();
    EXPECT_TRUE(through) << "and goes on once it is let go";
}

// Nothing changes Qt's library paths while a lookup of plugins on them runs, and no lookup
// starts while they change; a lookup asking while a change waits for others waits behind it.
TEST(LibraryPathsGate, AChangeAndALookupNeverRunTogether)
{
    LibraryPathsGate gate;
    expectToWait<LibraryPathsGate::Change, LibraryPathsGate::Lookup>(gate, 0, 1, gate);
    expectToWait<LibraryPathsGate::Lookup, LibraryPathsGate::Change>(gate, 1, 0, gate);

    std::mutex orderLock;
    std::vector<std::string> order;
    auto note = [&](const char* what) {
        std::lock_guard lock(orderLock);
        order.push_back(what);
    };
    std::optional<LibraryPathsGate::Lookup> running(std::in_place, gate);
    std::thread changer([&] {
        LibraryPathsGate::Change change(gate);
        note("change");
    });
    EXPECT_TRUE(gate.waitUntilWaiting(0, 1, 30s));
    std::thread looker([&] {
        LibraryPathsGate::Lookup lookup(gate);
        note("lookup");
    });
    EXPECT_TRUE(gate.waitUntilWaiting(1, 1, 30s)) << "a new lookup waits behind the waiting change";
    running.reset();
    changer.join();
    looker.join();
    EXPECT_EQ(order, (std::vector<std::string> { "change", "lookup" }));
}

// The program's side of the rule: a decode ahead started while the paths change waits for them
// to settle (and then gives the file's own pixels), and a change waits for a decode running.
TEST_F(DecodeAhead, NeverRunsWhileTheLibraryPathsChange)
{
    std::string card = bytesOf("IntroScreen.tiff");
    write("IntroScreen.tiff", card);

    std::optional<DecodingAhead::LibraryPathsChange> change(std::in_place);
    Image::decodeAhead("IntroScreen.tiff");
    EXPECT_TRUE(DecodingAhead::libraryPathsGate().waitUntilWaiting(1, 0, 30s)) << "the decode waits";
    QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    QCoreApplication::setLibraryPaths(paths);
    change.reset();
    Image* image = Image::imageNamed("IntroScreen.tiff");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->qImage(), TurnedPictures::decoded(card));

    // A decode is a lookup at the same gate: a change waits for one running.
    expectToWait<DecodingAhead::LibraryPathsChange, LibraryPathsGate::Lookup>(DecodingAhead::libraryPathsGate(), 0, 1);
}
