// The icons in Resources/ are what the asset generator draws now. Qt's raster code differs by
// CPU (another machine's icons differ by one level of 255 in a few dozen pixels), so the
// pictures are compared within a stated tolerance, tight enough that a change to what the
// icon shows fails; the SVG is text and is compared whole.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// Each channel of each pixel within this many levels of 255: twice what another CPU gives.
constexpr int levelsApart = 2;

// Why the drawn picture is not the committed one; empty when it is, within the tolerance.
std::string difference(const QImage& committed, const QImage& drawn)
{
    if (committed.isNull() || drawn.isNull())
        return "a picture cannot be read";
    if (committed.size() != drawn.size())
        return "the sizes differ";
    QImage a = committed.convertToFormat(QImage::Format_ARGB32);
    QImage b = drawn.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            int apart = std::max({ std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                std::abs(qAlpha(p) - qAlpha(q)) });
            if (apart > levelsApart)
                return "the pixel at " + std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(apart) + " levels apart";
        }
    }
    return {};
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList committedIcons()
{
    QStringList icons;
    for (const QString& name : QDir(QStringLiteral(ROCKFIELD_RESOURCE_DIR "/icons")).entryList(QDir::Files))
        icons << QStringLiteral("icons/") + name;
    icons << QStringLiteral("rockfield.png");
    return icons;
}

}

TEST(Icons, DrawnNowAreTheCommittedOnesWithinTwoLevels)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess generator;
    generator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    generator.setStandardOutputFile(QProcess::nullDevice());
    generator.start(QStringLiteral(ROCKFIELD_ASSET_GENERATOR), { out.path() });
    // The process is ended by QProcess's destructor if it does not finish.
    ASSERT_TRUE(generator.waitForFinished(120000)) << "rockfield-assets did not finish";
    ASSERT_EQ(generator.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(generator.exitCode(), 0);

    QStringList icons = committedIcons();
    ASSERT_GE(icons.size(), 9) << "Resources/icons holds the 7 sizes and the SVG, and rockfield.png";
    for (const QString& icon : icons) {
        QString committed = QStringLiteral(ROCKFIELD_RESOURCE_DIR "/") + icon;
        QString drawn = out.filePath(icon);
        if (icon.endsWith(QStringLiteral(".svg")))
            EXPECT_EQ(contents(committed), contents(drawn)) << icon.toStdString() << " is not what the generator writes now";
        else
            EXPECT_EQ(difference(QImage(committed), QImage(drawn)), "") << icon.toStdString() << " is not what the generator draws now (make assets, then keep only the icons)";
    }
}

// The tolerance passes another CPU's pixels and fails a change to a shape.
TEST(Icons, ToleranceTakesAnotherCpusPixelsButNotAChangedShape)
{
    struct Change {
        const char* what;
        std::function<void(QImage&)> apply;
        bool passes;
    };
    auto shifted = [](int levels, int pixels) {
        return [=](QImage& image) {
            // Distinct pixels spread over the picture: 7919 is prime, the pixel counts powers of two.
            for (int i = 0; i < pixels; ++i) {
                int at = static_cast<int>((int64_t(i) * 7919) % (image.width() * image.height()));
                int x = at % image.width(), y = at / image.width();
                QRgb p = image.pixel(x, y);
                auto moved = [&](int value) { return value + levels <= 255 ? value + levels : value - levels; };
                image.setPixel(x, y, qRgba(moved(qRed(p)), moved(qGreen(p)), moved(qBlue(p)), qAlpha(p)));
            }
        };
    };
    const std::vector<Change> changes = {
        { "one level in 45 pixels", shifted(1, 45), true },
        { "two levels in 200 pixels", shifted(2, 200), true },
        { "three levels in one pixel", shifted(3, 1), false },
        { "a small rock added", [](QImage& image) {
             QPainter painter(&image);
             painter.setRenderHint(QPainter::Antialiasing);
             painter.setPen(Qt::NoPen);
             painter.setBrush(QColor(120, 110, 100));
             painter.drawEllipse(QRectF(image.width() * 0.2, image.height() * 0.7, image.width() * 0.06, image.height() * 0.06));
         },
            false },
        { "the picture one pixel to the right", [](QImage& image) {
             QImage copy = image.copy();
             QPainter painter(&image);
             painter.setCompositionMode(QPainter::CompositionMode_Source);
             painter.drawImage(1, 0, copy);
         },
            false },
    };
    for (const QString& icon : { QStringLiteral("icons/rockfield-16.png"), QStringLiteral("icons/rockfield-256.png") }) {
        QImage committed(QStringLiteral(ROCKFIELD_RESOURCE_DIR "/") + icon);
        ASSERT_FALSE(committed.isNull()) << icon.toStdString();
        for (const Change& change : changes) {
            QImage changed = committed.convertToFormat(QImage::Format_ARGB32);
            change.apply(changed);
            EXPECT_EQ(difference(committed, changed).empty(), change.passes) << icon.toStdString() << ", " << change.what << ": " << difference(committed, changed);
        }
    }
}
