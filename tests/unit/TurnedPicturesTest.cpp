#include "Platform/TurnedPictures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string pngFile(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "PNG"));
    return bytes.toStdString();
}

// A PNG file's bytes, every pixel its own colour; the first `clearColumns` columns transparent.
std::string pictureFile(int width, int height, int seed, int clearColumns = 4)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgba((x * 7 + seed) & 255, (y * 5 + seed) & 255, (x ^ y) & 255, x < clearColumns ? 0 : 255));
    return pngFile(picture);
}

void draw(QPainter& painter, const TurnedPictures::Picture& picture, const QTransform& mapping)
{
    painter.setTransform(mapping);
    QRectF whole(QPointF(0, 0), QSizeF(picture.size()));
    TurnedPictures::draw(painter, picture, whole, painter.combinedTransform(), whole);
}

// The picture drawn in a painting pass of its own with `mapping` from its pixels to the
// target's, as a sprite is.
QImage drawn(const TurnedPictures::Picture& picture, const QTransform& mapping, QSize size = QSize(200, 200), qreal ratio = 1)
{
    QImage target(size * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::black);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    TurnedPictures::startPass();
    draw(painter, picture, mapping);
    return target;
}

QTransform turnedAbout(QPointF centre, qreal degrees, qreal scale = 0.5)
{
    return QTransform().translate(centre.x(), centre.y()).rotate(degrees).scale(scale, scale).translate(-60, -60);
}

}

TEST(TurnedPictures, OnlyBytesOfAPictureMakeAPicture)
{
    auto picture = TurnedPictures::picture(pictureFile(12, 9, 1));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(12, 9));
    auto same = TurnedPictures::picture(pictureFile(12, 9, 1));
    ASSERT_TRUE(same);
    EXPECT_NE(same->id(), picture->id());
    EXPECT_FALSE(TurnedPictures::picture("not a picture"));
    EXPECT_FALSE(TurnedPictures::picture(""));
}

// Every turn of a sprite and a picture larger than the field would pass the budget many times
// over: the cache lets the oldest go, but not what the current pass drew, and what it let go
// comes back exactly as it was.
TEST(TurnedPictures, CacheKeepsToItsBudgetAndDrawsTheSameAfterLettingGo)
{
    std::string spriteBytes = pictureFile(120, 120, 3);
    std::string fieldBytes = pictureFile(800, 600, 4);
    auto sprite = TurnedPictures::picture(spriteBytes);
    auto field = TurnedPictures::picture(fieldBytes);
    ASSERT_TRUE(sprite && field);
    const QImage first = drawn(*sprite, turnedAbout({ 100.25, 90 }, 37));
    drawn(*field, QTransform::fromScale(0.8, 0.8), QSize(640, 480));

    qsizetype most = 0;
    for (int degrees = 0; degrees < 360; ++degrees) {
        drawn(*sprite, turnedAbout({ 100, 100 }, degrees, 0.75));
        most = std::max(most, TurnedPictures::cachedBytes());
    }
    EXPECT_LE(most, TurnedPictures::budgetBytes());
    EXPECT_GT(most, TurnedPictures::budgetBytes() / 2);

    // All the turns in one pass stay for the next, over the budget, and are copied then.
    QImage target(400, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    qsizetype afterPass[2];
    for (qsizetype& bytes : afterPass) {
        TurnedPictures::startPass();
        for (int degrees = 0; degrees < 360; ++degrees)
            draw(painter, *sprite, turnedAbout({ 200, 200 }, degrees, 0.75));
        bytes = TurnedPictures::cachedBytes();
    }
    EXPECT_GT(afterPass[0], TurnedPictures::budgetBytes());
    EXPECT_EQ(afterPass[1], afterPass[0]);

    EXPECT_EQ(drawn(*sprite, turnedAbout({ 100.25, 90 }, 37)), first);
    QImage decoded = QImage::fromData(QByteArray::fromStdString(fieldBytes)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(TurnedPictures::pixels(*field), decoded);
    EXPECT_EQ(drawn(*field, QTransform()), drawn(*field, QTransform()));
}

// A denser screen gets more in proportion to its ratio; a field drawn larger than the screen's
// ratio makes each copy larger by the square, and the budget follows, within a bound, and
// comes back when the field is drawn small again.
TEST(TurnedPictures, DenserScreensAndLargerFieldsGetALargerBudgetWithinABound)
{
    auto sprite = TurnedPictures::picture(pictureFile(120, 120, 5));
    ASSERT_TRUE(sprite);
    drawn(*sprite, turnedAbout({ 100, 100 }, 10));
    qsizetype atRatio1 = TurnedPictures::budgetBytes();
    drawn(*sprite, turnedAbout({ 100, 100 }, 10), QSize(200, 200), 2);
    EXPECT_EQ(TurnedPictures::budgetBytes(), 2 * atRatio1);

    // The sprite's 120 pixels drawn into 40 points, at three and then eight pixels a point.
    auto drawnInPoints = [&](qreal pixelsPerPoint) {
        QImage target(QSize(400, 400), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        TurnedPictures::startPass();
        painter.scale(pixelsPerPoint, pixelsPerPoint);
        painter.translate(50, 50);
        painter.rotate(30);
        QRectF whole(0, 0, 120, 120);
        QRectF into(-20, -20, 40, 40);
        QTransform toDevice = QTransform::fromScale(40.0 / 120, 40.0 / 120) * QTransform::fromTranslate(-20, -20) * painter.combinedTransform();
        TurnedPictures::draw(painter, *sprite, whole, toDevice, into);
        return TurnedPictures::budgetBytes();
    };
    qsizetype atThree = drawnInPoints(3);
    EXPECT_GT(atThree, 8 * atRatio1);
    EXPECT_LT(atThree, 16 * atRatio1);
    EXPECT_LE(drawnInPoints(8), 16 * atRatio1);
    EXPECT_EQ(drawnInPoints(1), atRatio1);
}

// The field's pictures have more pixels than a screen of one pixel a point shows: once
// copied at the screen's size, or after many passes without being drawn, their pixels go.
TEST(TurnedPictures, LargePicturesLetTheirPixelsGoWhenNotNeeded)
{
    auto field = TurnedPictures::picture(pictureFile(800, 600, 6));
    auto sprite = TurnedPictures::picture(pictureFile(120, 120, 7));
    ASSERT_TRUE(field && sprite);
    drawn(*field, QTransform::fromScale(0.8, 0.8), QSize(640, 480));
    drawn(*sprite, turnedAbout({ 100, 100 }, 20));
    EXPECT_FALSE(field->holdsPixels());
    EXPECT_TRUE(sprite->holdsPixels());

    QImage whole = drawn(*field, QTransform(), QSize(800, 600));
    EXPECT_TRUE(field->holdsPixels());
    for (int pass = 0; pass < 50; ++pass)
        drawn(*field, QTransform(), QSize(800, 600));
    EXPECT_TRUE(field->holdsPixels());
    for (int pass = 0; pass < 250; ++pass)
        TurnedPictures::startPass();
    EXPECT_FALSE(field->holdsPixels());
    EXPECT_TRUE(sprite->holdsPixels());
    EXPECT_EQ(drawn(*field, QTransform(), QSize(800, 600)), whole);
}

// The field shows one large picture at a time. When one is decoded again (the title card at a
// game's end), the others not drawn in that pass let their pixels go at once, not a hundred
// passes on; two drawn in one pass keep theirs, not decoding each other away.
TEST(TurnedPictures, ALargePictureDecodedAgainLetsTheOthersNotDrawnGoAtOnce)
{
    auto title = TurnedPictures::picture(pictureFile(800, 600, 8));
    auto backdrop = TurnedPictures::picture(pictureFile(800, 600, 9));
    ASSERT_TRUE(title && backdrop);
    QImage titleShown = drawn(*title, QTransform(), QSize(800, 600));
    for (int pass = 0; pass < 250; ++pass)
        drawn(*backdrop, QTransform(), QSize(800, 600));
    ASSERT_FALSE(title->holdsPixels());
    ASSERT_TRUE(backdrop->holdsPixels());

    EXPECT_EQ(drawn(*title, QTransform(), QSize(800, 600)), titleShown);
    EXPECT_TRUE(title->holdsPixels());
    EXPECT_FALSE(backdrop->holdsPixels()) << "the backdrop kept its pixels beside the title card's";

    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    for (int pass = 0; pass < 3; ++pass) {
        TurnedPictures::startPass();
        draw(painter, *title, QTransform());
        draw(painter, *backdrop, QTransform());
        EXPECT_TRUE(title->holdsPixels() && backdrop->holdsPixels()) << "pass " << pass;
    }
    qint64 decodes = TurnedPictures::decodedAgain();
    TurnedPictures::startPass();
    draw(painter, *backdrop, QTransform());
    draw(painter, *title, QTransform());
    EXPECT_EQ(TurnedPictures::decodedAgain(), decodes);
}

// The game view asks of each picture it shows whether it hides the field, at every game over
// and new game, when the field's pictures have long let their pixels go: the answer is found
// once and costs no decoding after, and one pixel short of opaque is enough to say no.
TEST(TurnedPictures, WhetherAPictureHidesWhatIsUnderItIsFoundOnceWithoutHoldingItsPixels)
{
    QImage lastNotQuite(800, 600, QImage::Format_RGB32);
    lastNotQuite.fill(Qt::darkBlue);
    lastNotQuite = lastNotQuite.convertToFormat(QImage::Format_ARGB32);
    lastNotQuite.setPixel(799, 599, qRgba(0, 0, 100, 254));
    struct Case {
        const char* what;
        std::string file;
        bool opaque;
    } cases[] = {
        { "opaque field", pictureFile(800, 600, 8, 0), true },
        { "field with a clear edge", pictureFile(800, 600, 9), false },
        { "field with its last pixel not quite opaque", pngFile(lastNotQuite), false },
        { "opaque sprite", pictureFile(40, 40, 10, 0), true },
        { "sprite with a clear edge", pictureFile(40, 40, 11), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = TurnedPictures::picture(c.file);
        ASSERT_TRUE(picture);
        bool large = picture->size().width() > 100;
        drawn(*picture, QTransform::fromScale(0.8, 0.8), QSize(640, 480));
        EXPECT_EQ(picture->holdsPixels(), !large);
        EXPECT_EQ(TurnedPictures::isOpaque(*picture), c.opaque);
        EXPECT_EQ(picture->holdsPixels(), !large) << "the look keeps no pixels";
        qint64 decodes = TurnedPictures::decodedAgain();
        EXPECT_EQ(TurnedPictures::isOpaque(*picture), c.opaque);
        EXPECT_EQ(TurnedPictures::decodedAgain(), decodes) << "asked again";
    }
}

// A game draws the backdrop and many turns of spinning sprites, far past the budget, and not
// the title card: the title card's copy goes once the backdrop's is made, and at the game's end
// the title card is drawn again from its file, the same pixels. The latest copy of the picture
// shown stays through the sprites' passes (one at a size left behind goes like any other, and
// so does the copy of a picture that is gone).
TEST(TurnedPictures, TheFieldsPicturesKeepTheirLatestCopiesThroughAGame)
{
    auto title = TurnedPictures::picture(pictureFile(800, 600, 12, 0));
    auto backdrop = TurnedPictures::picture(pictureFile(800, 600, 13, 0));
    auto sprite = TurnedPictures::picture(pictureFile(120, 120, 14));
    ASSERT_TRUE(title && backdrop && sprite);
    const QTransform screen = QTransform::fromScale(0.8, 0.8);
    auto play = [&](int turns, bool withBackdrop = true) {
        for (int turn = 0; turn < turns; ++turn) {
            QImage frame(640, 480, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            TurnedPictures::startPass();
            if (withBackdrop)
                draw(painter, *backdrop, screen);
            draw(painter, *sprite, turnedAbout({ 300, 200 }, turn * 0.7));
        }
    };
    QImage shown = drawn(*title, screen, QSize(640, 480));
    play(400);
    EXPECT_GT(TurnedPictures::cachedBytes(), 0);
    qint64 decodes = TurnedPictures::decodedAgain();
    QImage backdropShown = drawn(*backdrop, screen, QSize(640, 480));
    EXPECT_EQ(TurnedPictures::decodedAgain(), decodes) << "the backdrop's copy stayed through the game";
    EXPECT_EQ(drawn(*title, screen, QSize(640, 480)), shown);
    EXPECT_EQ(TurnedPictures::decodedAgain(), decodes + 1) << "the title card's copy went as the game began";

    const QTransform smaller = QTransform::fromScale(0.6, 0.6);
    QImage small = drawn(*title, smaller, QSize(640, 480));
    EXPECT_EQ(TurnedPictures::decodedAgain(), decodes + 2);
    play(400, false);
    EXPECT_EQ(drawn(*title, smaller, QSize(640, 480)), small);
    EXPECT_EQ(TurnedPictures::decodedAgain(), decodes + 2) << "the latest copy stayed";
    EXPECT_EQ(drawn(*title, screen, QSize(640, 480)), shown);
    EXPECT_EQ(TurnedPictures::decodedAgain(), decodes + 3) << "the copy at the size left behind went";
    EXPECT_EQ(drawn(*backdrop, screen, QSize(640, 480)), backdropShown);

    // A copy larger than the budget stays while its picture does, and goes with it.
    auto large = TurnedPictures::picture(pictureFile(1600, 1200, 15, 0));
    ASSERT_TRUE(large);
    drawn(*large, QTransform::fromScale(0.9, 0.9), QSize(1440, 1080));
    play(10, false);
    EXPECT_GT(TurnedPictures::cachedBytes(), TurnedPictures::budgetBytes());
    large.reset();
    play(400, false);
    EXPECT_LE(TurnedPictures::cachedBytes(), TurnedPictures::budgetBytes());
}

// The field shows one of its pictures at a time: the copy of the one shown before (the title
// card's, once a game begins) goes when another's is made, unless both were drawn in one pass.
TEST(TurnedPictures, OnlyTheCopyOfTheFieldPictureShownStays)
{
    auto title = TurnedPictures::picture(pictureFile(800, 600, 10));
    auto backdrop = TurnedPictures::picture(pictureFile(800, 600, 11));
    ASSERT_TRUE(title && backdrop);
    const QTransform scaled = QTransform::fromScale(0.8, 0.8);
    const QImage titleShown = drawn(*title, scaled, QSize(640, 480));
    const QImage backdropShown = drawn(*backdrop, scaled, QSize(640, 480));
    // Sprites drawn in many passes in between leave the backdrop's copy, the only one, as it is.
    auto sprite = TurnedPictures::picture(pictureFile(40, 40, 12));
    for (int degrees = 0; degrees < 30; ++degrees)
        drawn(*sprite, turnedAbout({ 100, 100 }, degrees));
    EXPECT_EQ(drawn(*title, scaled, QSize(640, 480)), titleShown);
    EXPECT_EQ(drawn(*backdrop, scaled, QSize(640, 480)), backdropShown);
    QImage target(640, 480, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    qint64 decodes = TurnedPictures::decodedAgain();
    TurnedPictures::startPass();
    draw(painter, *backdrop, scaled);
    draw(painter, *title, scaled);
    EXPECT_EQ(TurnedPictures::decodedAgain(), decodes + 1) << "the title card's copy went when the backdrop's was drawn";
    qsizetype both = TurnedPictures::cachedBytes();
    TurnedPictures::startPass();
    draw(painter, *backdrop, scaled);
    EXPECT_EQ(TurnedPictures::decodedAgain(), decodes + 1) << "both drawn in one pass kept their copies";
    EXPECT_GT(both - TurnedPictures::cachedBytes(), 600 * 450 * 4) << "the title card's copy stayed beside the backdrop's";
}
