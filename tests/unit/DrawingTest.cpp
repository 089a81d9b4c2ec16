/*
 * Draws small view trees into images and checks single pixels, covering picture turning, scaling
 * and blending, clipping, drawing order, bounds origins, partial redraws and view ownership. A
 * test fills the top view through addSprite or addFill, renders it with renderView or
 * renderViewArea and reads colours with pixelAt, whose points count y upwards from the bottom
 * left. The colour rendered beneath matters, because a picture takes on the alpha of what it is
 * drawn over. Views from the helpers belong to the top view, while pictures from makeImage belong
 * to the test, which releases them.
 */
#include "tests/support/GameFixture.h"
#include "Platform/Graphics.h"
#include "tests/support/Rendering.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <functional>

namespace {

// A sprite whose picture and angle a test can set.
struct TestSprite : ZDSprite {
    void setAngle(int32_t angle) { m_currentAngle = angle; }
    void setPicture(Image* image) { m_spriteImage = image; }
};

// Paints a colour over an area of its own coordinates, by default far beyond its bounds, so
// that what shows is what the clip lets through.
class FillView : public View {
public:
    FillView(QColor colour, Rect area = Rect(-1000, -1000, 2000, 2000))
        : m_colour(colour)
        , m_area(area)
    {
    }
    void drawRect(const Rect&) override
    {
        // Fills the whole area and ignores the rectangle passed in, so the view does nothing
        // itself to stay inside its frame or the redrawn part. A clip that let anything through
        // would show at once.
        GraphicsContext::current()->painter().fillRect(QRectF(m_area.origin.x, m_area.origin.y, m_area.size.width, m_area.size.height), m_colour);
    }

private:
    QColor m_colour;
    Rect m_area;
};

const QColor red(255, 0, 0);
const QColor green(0, 255, 0);
const QColor blue(0, 0, 255);
const QColor black(0, 0, 0);

// Colours after scaling and turning may be off by a little at most.
testing::AssertionResult looksLike(const QColor& actual, const QColor& expected)
{
    // Takes the largest difference over the four channels, alpha included, so a colour that is
    // right but too transparent fails too. Against (255, 0, 0, 255) a reading of (250, 6, 0, 255)
    // has a worst of 6 and passes.
    int worst = std::max({ std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
        std::abs(actual.blue() - expected.blue()), std::abs(actual.alpha() - expected.alpha()) });
    if (worst <= 8)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "colour (" << actual.red() << ", " << actual.green() << ", " << actual.blue() << ", "
                                       << actual.alpha() << "), expected (" << expected.red() << ", " << expected.green() << ", "
                                       << expected.blue() << ", " << expected.alpha() << ")";
}

bool isClear(const QColor& colour)
{
    return colour.alpha() == 0;
}

// The centres of the four quarters of a 40-point sprite whose frame starts at (100, 100).
struct Quarters {
    // The frame covers 100 to 140 each way, so the quarters are 20 points wide with their centres
    // 10 points in from the edges. y grows upwards, which puts the top quarters at 130.
    static constexpr Point topLeft { 110, 130 };
    static constexpr Point topRight { 130, 130 };
    static constexpr Point bottomLeft { 110, 110 };
    static constexpr Point bottomRight { 130, 110 };
};

}

// A 200-point top view holding whatever a test draws; pictures are written to a folder of
// the test's own.
class Drawing : public GameFixture {
protected:
    Drawing()
    {
        m_top = (new View)->initWithFrame(Rect(0, 0, 200, 200));
    }
    ~Drawing() override
    {
        m_top->release();
    }

    // A picture made pixel by pixel; (column, row) counts rows from the top, as files do.
    Image* makeImage(int width, int height, const std::function<QColor(int, int)>& colourAt)
    {
        QImage picture(width, height, QImage::Format_ARGB32);
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                picture.setPixelColor(column, row, colourAt(column, row));
        // The running number gives each picture its own file, so a second picture in the same test
        // does not overwrite the first.
        QString path = m_folder.filePath(QString("picture%1.png").arg(m_pictures++));
        EXPECT_TRUE(picture.save(path));
        return (new Image)->initWithContentsOfFile(path.toStdString());
    }

    // 10 by 10: the top left quarter red, the bottom right quarter clear, the rest blue.
    Image* quarterImage()
    {
        // In a 40-point frame each picture pixel covers 4 points, so a 5-pixel quarter becomes 20
        // points wide and its middle falls on the matching point in Quarters.
        return makeImage(10, 10, [](int column, int row) {
            if (column < 5 && row < 5)
                return red;
            // Spelled as a QColor because the lambda has no declared return type, so its return
            // statements must agree on one; a bare Qt::transparent would have another type.
            if (column >= 5 && row >= 5)
                return QColor(Qt::transparent);
            return blue;
        });
    }

    TestSprite* addSprite(const Rect& frame, Image* picture, int32_t angle = 0)
    {
        auto* sprite = static_cast<TestSprite*>((new TestSprite)->initWithFrame(frame));
        sprite->setPicture(picture);
        sprite->setAngle(angle);
        m_top->addSubview(sprite);
        // The top view took its own reference in addSubview, so dropping this one leaves it as the
        // owner. The returned pointer is borrowed and stays good while the sprite is in the top
        // view.
        sprite->release();
        return sprite;
    }

    View* addFill(const Rect& frame, QColor colour, Rect area = Rect(-1000, -1000, 2000, 2000))
    {
        View* view = (new FillView(colour, area))->initWithFrame(frame);
        m_top->addSubview(view);
        view->release();
        return view;
    }

    View* m_top;
    QTemporaryDir m_folder;
    int m_pictures { 0 };
};

struct TurnCase {
    const char* name;
    int32_t angle;
    Point redAt;
    Point clearAt;
    // GoogleTest finds this by argument lookup and prints the case's name in failure messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const TurnCase& row, std::ostream* out) { *out << row.name; }
};

class DrawingTurn : public Drawing, public testing::WithParamInterface<TurnCase> { };

TEST_P(DrawingTurn, PictureTurnsAnticlockwiseAboutTheCentre)
{
    const TurnCase& row = GetParam();
    Image* picture = quarterImage();
    ASSERT_NE(picture, nullptr);
    addSprite(Rect(100, 100, 40, 40), picture, row.angle);
    picture->release();

    QImage shown = renderView(m_top, black);
    EXPECT_TRUE(looksLike(pixelAt(shown, row.redAt.x, row.redAt.y), red));
    EXPECT_TRUE(looksLike(pixelAt(shown, row.clearAt.x, row.clearAt.y), black)) << "the clear quarter shows what lies beneath";
    // Red and clear have been placed by now, so two blue readings account for the remaining
    // quarters without naming them in the table.
    int blueQuarters = 0;
    for (Point quarter : { Quarters::topLeft, Quarters::topRight, Quarters::bottomLeft, Quarters::bottomRight })
        blueQuarters += looksLike(pixelAt(shown, quarter.x, quarter.y), blue) ? 1 : 0;
    EXPECT_EQ(blueQuarters, 2);
}

// A positive angle turns anticlockwise: at 90 red goes from the top left to the bottom left and
// the clear quarter from the bottom right to the top right. -90 expects the same places as 270,
// and 360 the same as 0, so angles outside 0 to 359 are covered as well.
INSTANTIATE_TEST_SUITE_P(Angles, DrawingTurn,
    testing::Values(TurnCase { "Upright", 0, Quarters::topLeft, Quarters::bottomRight },
        TurnCase { "QuarterTurn", 90, Quarters::bottomLeft, Quarters::topRight },
        TurnCase { "HalfTurn", 180, Quarters::bottomRight, Quarters::topLeft },
        TurnCase { "ThreeQuarterTurn", 270, Quarters::topRight, Quarters::bottomLeft },
        TurnCase { "QuarterTurnClockwise", -90, Quarters::topRight, Quarters::bottomLeft },
        TurnCase { "FullTurnDrawsLikeUpright", 360, Quarters::topLeft, Quarters::bottomRight }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Drawing, PictureShowsOnlyWhereSomethingOpaqueLiesBeneath)
{
    Image* picture = quarterImage();
    addSprite(Rect(100, 100, 40, 40), picture);
    picture->release();

    QImage overNothing = renderView(m_top, Qt::transparent);
    for (Point quarter : { Quarters::topLeft, Quarters::topRight, Quarters::bottomLeft, Quarters::bottomRight })
        EXPECT_TRUE(isClear(pixelAt(overNothing, quarter.x, quarter.y)));

    // The background has alpha 128. Under the red quarter the result is pure red with that alpha
    // kept; under the clear quarter the background comes through unchanged.
    QImage overHalf = renderView(m_top, QColor(0, 0, 0, 128));
    EXPECT_TRUE(looksLike(pixelAt(overHalf, Quarters::topLeft.x, Quarters::topLeft.y), QColor(255, 0, 0, 128)))
        << "the picture's colour with the alpha of what is beneath";
    EXPECT_TRUE(looksLike(pixelAt(overHalf, Quarters::bottomRight.x, Quarters::bottomRight.y), QColor(0, 0, 0, 128)));

    QImage overGreen = renderView(m_top, green);
    EXPECT_TRUE(looksLike(pixelAt(overGreen, Quarters::topLeft.x, Quarters::topLeft.y), red));
    EXPECT_TRUE(looksLike(pixelAt(overGreen, Quarters::bottomRight.x, Quarters::bottomRight.y), green));
}

TEST_F(Drawing, HalfTransparentPictureBlendsWithTheField)
{
    // Alpha 128 of 255 is about one half, so over blue the result is 255 × 128 / 255 = 128 of red
    // and the remaining 127 of blue.
    Image* picture = makeImage(4, 4, [](int, int) { return QColor(255, 0, 0, 128); });
    addSprite(Rect(100, 100, 40, 40), picture);
    picture->release();
    QImage shown = renderView(m_top, blue);
    EXPECT_TRUE(looksLike(pixelAt(shown, 120, 120), QColor(128, 0, 127)));
}

TEST_F(Drawing, SpriteWithoutPictureOutlinesItsAreaInWhiteUnturned)
{
    addSprite(Rect(100, 100, 40, 40), nullptr, 45);
    QImage shown = renderView(m_top, black);
    for (Point edge : { Point { 120, 100.5f }, Point { 120, 139.5f }, Point { 100.5f, 120 }, Point { 139.5f, 120 }, Point { 100.5f, 100.5f } }) {
        SCOPED_TRACE(testing::Message() << "edge point (" << edge.x << ", " << edge.y << ")");
        QColor colour = pixelAt(shown, edge.x, edge.y);
        EXPECT_GT(colour.red(), 100);
        EXPECT_EQ(colour.red(), colour.green()) << "white";
        EXPECT_EQ(colour.red(), colour.blue()) << "white";
    }
    // A square of side 40 turned by 45 degrees about (120, 120) has its edges 20 points from the
    // centre along the diagonals. (105.5, 105.5) is 14.5 × 1.414 = 20.5 from it, right where such
    // an edge would run. (101.5, 120) is one pixel in from the left edge and shows that the line
    // is no wider than a pixel.
    for (Point inside : { Point { 120, 120 }, Point { 105.5f, 105.5f }, Point { 134.5f, 134.5f }, Point { 101.5f, 120 } }) {
        SCOPED_TRACE(testing::Message() << "inside point (" << inside.x << ", " << inside.y << ")");
        EXPECT_TRUE(looksLike(pixelAt(shown, inside.x, inside.y), black)) << "an outline turned by 45 degrees would cross here";
    }
    EXPECT_TRUE(looksLike(pixelAt(shown, 99.5f, 120), black)) << "nothing outside the frame";
    EXPECT_TRUE(looksLike(pixelAt(shown, 120, 140.5f), black));
}

struct FillCase {
    const char* name;
    int width;
    int height;
    friend void PrintTo(const FillCase& row, std::ostream* out) { *out << row.name; }
};

class DrawingFill : public Drawing, public testing::WithParamInterface<FillCase> { };

// The picture's top fifth is red and the rest blue; whatever its size, it is scaled to the
// sprite's frame, no more and no less.
TEST_P(DrawingFill, PictureOfAnySizeFillsTheFrameExactly)
{
    const FillCase& row = GetParam();
    // Integer form of pixelRow / height < 1/5. With 5 rows just row 0 is red, with 10 rows 0 and
    // 1, and with 37 rows 0 to 7, since 7 × 5 = 35 is below 37 and 40 is not. That last picture
    // has a red part 40 × 8 / 37 = 8.6 points high, so the samples below keep well away from the
    // border.
    Image* picture = makeImage(row.width, row.height, [&row](int, int pixelRow) { return pixelRow * 5 < row.height ? red : blue; });
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), (Size { static_cast<float>(row.width), static_cast<float>(row.height) }));
    addSprite(Rect(100, 100, 40, 40), picture);
    picture->release();

    QImage shown = renderView(m_top, black);
    EXPECT_TRUE(looksLike(pixelAt(shown, 100.5f, 139.5f), red)) << "top left corner";
    EXPECT_TRUE(looksLike(pixelAt(shown, 139.5f, 139.5f), red)) << "top right corner";
    EXPECT_TRUE(looksLike(pixelAt(shown, 120, 137), red)) << "the top fifth";
    EXPECT_TRUE(looksLike(pixelAt(shown, 120, 125), blue)) << "below the top fifth";
    EXPECT_TRUE(looksLike(pixelAt(shown, 100.5f, 100.5f), blue)) << "bottom left corner";
    EXPECT_TRUE(looksLike(pixelAt(shown, 139.5f, 100.5f), blue)) << "bottom right corner";
    for (Point outside : { Point { 99.5f, 120 }, Point { 140.5f, 120 }, Point { 120, 99.5f }, Point { 120, 140.5f } }) {
        SCOPED_TRACE(testing::Message() << "outside point (" << outside.x << ", " << outside.y << ")");
        EXPECT_TRUE(looksLike(pixelAt(shown, outside.x, outside.y), black));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DrawingFill,
    testing::Values(FillCase { "Tiny3By5", 3, 5 }, FillCase { "Square10", 10, 10 }, FillCase { "SameSize40", 40, 40 },
        FillCase { "Large100By37", 100, 37 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Drawing, SubviewIsClippedToItsFrame)
{
    addFill(Rect(50, 50, 20, 20), red);
    QImage shown = renderView(m_top);
    EXPECT_TRUE(looksLike(pixelAt(shown, 60, 60), red));
    EXPECT_TRUE(looksLike(pixelAt(shown, 50.5f, 69.5f), red));
    for (Point outside : { Point { 49.5f, 60 }, Point { 70.5f, 60 }, Point { 60, 49.5f }, Point { 60, 70.5f } }) {
        SCOPED_TRACE(testing::Message() << "outside point (" << outside.x << ", " << outside.y << ")");
        EXPECT_TRUE(isClear(pixelAt(shown, outside.x, outside.y)));
    }
}

TEST_F(Drawing, LaterSubviewsAreDrawnOverEarlierOnes)
{
    View* first = addFill(Rect(40, 40, 40, 40), green);
    addFill(Rect(60, 60, 40, 40), red);
    QImage shown = renderView(m_top);
    EXPECT_TRUE(looksLike(pixelAt(shown, 50, 50), green));
    EXPECT_TRUE(looksLike(pixelAt(shown, 70, 70), red)) << "the later one is on top where they overlap";
    EXPECT_TRUE(looksLike(pixelAt(shown, 90, 90), red));

    m_top->addSubview(first); // added again: now the latest
    shown = renderView(m_top);
    EXPECT_TRUE(looksLike(pixelAt(shown, 70, 70), green));
    EXPECT_EQ(m_top->subviews().size(), 2u);
}

TEST_F(Drawing, BoundsOriginMovesTheViewsOwnCoordinates)
{
    View* view = addFill(Rect(50, 50, 40, 40), red, Rect(0, 0, 10, 10));
    QImage shown = renderView(m_top);
    EXPECT_TRUE(looksLike(pixelAt(shown, 55, 55), red));
    EXPECT_TRUE(isClear(pixelAt(shown, 75, 75)));

    // The bounds origin is the own coordinate shown at the frame's bottom left corner. With -20
    // there, own 0 lies 20 points further in, so the painted square moves from 50 to 60 over to 70
    // to 80: 75 is red, 55 is own -15 and 85 is own 15, both unpainted.
    view->setBoundsOrigin({ -20, -20 });
    shown = renderView(m_top);
    EXPECT_TRUE(isClear(pixelAt(shown, 55, 55)));
    EXPECT_TRUE(looksLike(pixelAt(shown, 75, 75), red)) << "own (0, 0) is now the frame's centre";
    EXPECT_TRUE(isClear(pixelAt(shown, 85, 85)));
}

TEST_F(Drawing, RedrawingAnAreaTouchesNothingElse)
{
    addFill(Rect(0, 0, 200, 200), red);
    QImage shown = renderViewArea(m_top, Rect(10, 10, 20, 20));
    for (Point inside : { Point { 15, 15 }, Point { 10.5f, 10.5f }, Point { 29.5f, 29.5f } }) {
        SCOPED_TRACE(testing::Message() << "inside point (" << inside.x << ", " << inside.y << ")");
        EXPECT_TRUE(looksLike(pixelAt(shown, inside.x, inside.y), red));
    }
    for (Point outside : { Point { 9.5f, 15 }, Point { 30.5f, 15 }, Point { 15, 9.5f }, Point { 15, 30.5f }, Point { 100, 100 } }) {
        SCOPED_TRACE(testing::Message() << "outside point (" << outside.x << ", " << outside.y << ")");
        EXPECT_TRUE(isClear(pixelAt(shown, outside.x, outside.y)));
    }
}

TEST_F(Drawing, SpriteDrawsOnlyWhereTheAreaMeetsIt)
{
    Image* picture = quarterImage();
    addSprite(Rect(100, 100, 40, 40), picture);
    picture->release();
    // The area is exactly the sprite's top left quarter, x 100 to 120 and y 120 to 140. The top
    // right and bottom left quarters would be blue in a full drawing and must stay black here.
    QImage shown = renderViewArea(m_top, Rect(100, 120, 20, 20), black);
    EXPECT_TRUE(looksLike(pixelAt(shown, Quarters::topLeft.x, Quarters::topLeft.y), red));
    EXPECT_TRUE(looksLike(pixelAt(shown, Quarters::topRight.x, Quarters::topRight.y), black)) << "outside the area";
    EXPECT_TRUE(looksLike(pixelAt(shown, Quarters::bottomLeft.x, Quarters::bottomLeft.y), black)) << "outside the area";
}

TEST_F(Drawing, SuperviewHoldsItsSubviewsUntilTheyAreRemoved)
{
    View* view = (new View)->initWithFrame(Rect(10, 10, 20, 20));
    m_top->addSubview(view);
    EXPECT_EQ(view->retainCount(), 2);
    EXPECT_EQ(view->superview(), m_top);
    view->removeFromSuperview();
    EXPECT_EQ(view->retainCount(), 1);
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_TRUE(m_top->subviews().empty());
    view->removeFromSuperview(); // out of every view already: nothing happens
    EXPECT_EQ(view->retainCount(), 1);

    View* holder = (new View)->initWithFrame(Rect(0, 0, 100, 100));
    holder->addSubview(view);
    // This was the holder's last reference, so it is freed here while the view is still its
    // subview. The view must lose both the holder's reference and its pointer to the holder, which
    // would otherwise point at freed memory.
    holder->release();
    EXPECT_EQ(view->superview(), nullptr) << "a freed superview lets go of its subviews";
    EXPECT_EQ(view->retainCount(), 1);
    view->release();
}

TEST_F(Drawing, UnreadablePictureGivesNone)
{
    int64_t live = Object::liveObjects();
    QString path = m_folder.filePath("not-a-picture.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no picture");
    file.close();
    // A failed initWithContentsOfFile frees the object it was called on and returns null, so there
    // is nothing left to release here. The three paths are wrong contents, no such file and an
    // empty name.
    EXPECT_EQ((new Image)->initWithContentsOfFile(path.toStdString()), nullptr);
    EXPECT_EQ((new Image)->initWithContentsOfFile(m_folder.filePath("missing.png").toStdString()), nullptr);
    EXPECT_EQ((new Image)->initWithContentsOfFile(""), nullptr);
    EXPECT_EQ(Object::liveObjects(), live) << "each failed image is freed";
}

// Turned pictures are drawn once per turn and copied after; a copy must land where a fresh
// draw would, wherever the sprite stands, and a window's opaque surface must not change the
// colours.
TEST_F(Drawing, TurnedPictureLooksTheSameWhereverItIsDrawnAndOnAnyOpaqueSurface)
{
    Image* picture = makeImage(16, 16, [](int column, int row) { return QColor(column * 16, row * 16, 128, 255); });
    addFill(Rect(0, 0, 200, 200), black);
    addSprite(Rect(20, 20, 40, 40), picture, 37);
    // 100 points to the right and 110 up, whole numbers of pixels, so both sprites meet the pixel
    // grid in the same way and can be expected to match exactly.
    addSprite(Rect(120, 130, 40, 40), picture, 37);
    picture->release();

    // Returns the largest channel difference between the two sprites' 40-pixel tiles, 0 when they
    // are equal.
    auto sameTile = [](const QImage& image) {
        int worst = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // Image rows count from the top: a frame from y 20 to 60 begins at row 200 - 60 =
                // 140, and one from 130 to 170 at row 200 - 170 = 30.
                QColor a = image.pixelColor(20 + x, 200 - 60 + y);
                QColor b = image.pixelColor(120 + x, 200 - 170 + y);
                worst = std::max({ worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
            }
        return worst;
    };

    QImage maybeTransparent = renderView(m_top);
    EXPECT_EQ(sameTile(maybeTransparent), 0);

    // Starts clear, but the black fill covers the whole 200 by 200 points before the sprites are
    // drawn, so the surface is in fact opaque where they land.
    QImage opaque(200, 200, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(Qt::transparent);
    {
        // The block ends the context and then the painter, in reverse order of creation, before
        // the image's pixels are read.
        QPainter painter(&opaque);
        painter.translate(0, 200);
        painter.scale(1, -1);
        GraphicsContext context(painter, GraphicsContext::Surface::Opaque);
        m_top->displayRect(m_top->bounds());
    }
    int worst = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            QColor a = opaque.pixelColor(x, y);
            QColor b = maybeTransparent.pixelColor(x, y);
            worst = std::max({ worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
        }
    EXPECT_LE(worst, 1);
}

struct PiecesCase {
    const char* name;
    int pictureSize; // drawn into a 40-point frame
    // Device pixels to a point. With 2 the 40-point frame is 80 pixels wide, so an 80-pixel
    // picture is drawn at its own size and a 20-pixel one four times enlarged.
    int devicePixelRatio;
    friend void PrintTo(const PiecesCase& row, std::ostream* out) { *out << row.name; }
};

class DrawingInPieces : public Drawing, public testing::WithParamInterface<PiecesCase> { };

// The field redraws only the areas that changed: a picture scaled to its frame must come out
// the same in each piece as when the whole view is drawn at once.
TEST_P(DrawingInPieces, ScaledPictureLooksTheSameDrawnInPiecesAsWhole)
{
    const PiecesCase& row = GetParam();
    const int size = row.pictureSize;
    Image* picture = makeImage(size, size, [size](int column, int pixelRow) { return QColor(column * 255 / size, pixelRow * 255 / size, 90, 255); });
    addSprite(Rect(100, 100, 40, 40), picture);
    picture->release();
    const qreal ratio = row.devicePixelRatio;
    QImage whole = renderView(m_top, black, ratio);

    // Together the pieces cover the frame: 17 + 23 = 40 across and 23 + 17 = 40 up, the last one
    // reaching 5 points past both sides. Borders can fall inside a picture pixel; 17 points are
    // 8.5 pixels of the 20-pixel picture.
    for (Rect piece : { Rect(100, 100, 17, 23), Rect(117, 100, 23, 23), Rect(95, 123, 50, 17) }) {
        QImage shown = renderViewArea(m_top, piece, black, ratio);
        int worst = 0;
        for (int y = static_cast<int>(piece.origin.y * ratio); y < (piece.origin.y + piece.size.height) * ratio; ++y)
            for (int x = static_cast<int>(piece.origin.x * ratio); x < (piece.origin.x + piece.size.width) * ratio; ++x) {
                // Turns the upward count into an image row; in an image 400 pixels high, pixel 246
                // is row 400 - 1 - 246 = 153.
                int rowFromTop = shown.height() - 1 - y;
                QColor a = shown.pixelColor(x, rowFromTop);
                QColor b = whole.pixelColor(x, rowFromTop);
                worst = std::max({ worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
            }
        EXPECT_LE(worst, 1) << "piece at (" << piece.origin.x << ", " << piece.origin.y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, DrawingInPieces,
    testing::Values(PiecesCase { "LargerPictureRatio1", 80, 1 }, PiecesCase { "LargerPictureRatio2", 80, 2 },
        PiecesCase { "SmallerPictureRatio1", 20, 1 }, PiecesCase { "SmallerPictureRatio2", 20, 2 }),
    [](const auto& info) { return std::string(info.param.name); });
