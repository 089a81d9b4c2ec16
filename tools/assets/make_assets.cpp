// rockfield-assets: draws the game's sprites, backdrop, title card and icons, and synthesises its sound
// effects, all from code with fixed seeds so every run writes the same bytes. It then reads every file
// back and checks it, and exits 1 if anything could not be written or came back wrong.
//
// Regenerate the files in Resources/ from the top of the repository with:
//   cmake --build build --target rockfield-assets && build/tools/assets/rockfield-assets Resources

#include "tools/assets/AssetCheck.h"
#include "tools/assets/Icon.h"
#include "tools/assets/Scenery.h"
#include "tools/assets/SoundEffects.h"
#include "tools/assets/Sprites.h"
#include "tools/assets/WaveFile.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>

#include <cstdio>
#include <vector>

namespace {

void complain(const QString& message)
{
    std::fprintf(stderr, "rockfield-assets: %s\n", qPrintable(message));
}

// QSaveFile so a failed run never leaves a half-written file where the game would load it.
bool writeImage(const QString& path, const QImage& image, const char* format)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        complain(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    QImageWriter writer(&file, format);
    // The TIFF plugin's compression 1 is LZW; lossless, and about a third of the size.
    if (writer.supportsOption(QImageIOHandler::CompressionRatio))
        writer.setCompression(1);
    if (!writer.write(image)) {
        complain(QStringLiteral("cannot write %1 as %2: %3").arg(path, QString::fromLatin1(format), writer.errorString()));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        complain(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        complain(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool writeSound(const QString& path, const SynthSound& sound)
{
    QSaveFile file(path);
    return writeFile(path, WaveFile::encode(SynthSound::SampleRate, sound.toPcm16()));
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts need a GUI application, but the generator must also run on a build machine with no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: rockfield-assets OUTPUT-DIRECTORY\n");
        return 1;
    }
    const QDir out(args[1]);
    if (!QDir().mkpath(out.path())) {
        complain(QStringLiteral("cannot create directory %1").arg(out.path()));
        return 1;
    }

    QString error;
    const std::optional<QImage> intro = Scenery::introScreen(&error);
    if (!intro) {
        complain(error);
        return 1;
    }

    struct Picture
    {
        QString name;
        QImage image;
        const char* format;
        AssetCheck::Alpha alpha;
        double radius; // how far from the centre anything may show; 0 for pictures that are not turned
    };
    const Picture pictures[] = {
        {QStringLiteral("ship.tiff"), Sprites::ship(), "tiff", AssetCheck::Alpha::Transparent, Sprites::ShipHullRadius + 2.0},
        {QStringLiteral("roid.tiff"), Sprites::rock(0x0c7a21u), "tiff", AssetCheck::Alpha::Transparent, Sprites::RockSize / 2.0},
        {QStringLiteral("shot.tiff"), Sprites::shot(), "tiff", AssetCheck::Alpha::Transparent, Sprites::ShotSize / 2.0},
        {QStringLiteral("backdrop.tiff"), Scenery::starField(0x5ca1eu, Scenery::FieldWidth, Scenery::FieldHeight, Scenery::PictureScale), "tiff", AssetCheck::Alpha::Opaque, 0.0},
        {QStringLiteral("IntroScreen.tiff"), *intro, "tiff", AssetCheck::Alpha::Opaque, 0.0},
        // The window's own icon.
        {QStringLiteral("rockfield.png"), Icon::image(128), "png", AssetCheck::Alpha::Tile, 0.0},
    };
    // The icon theme's sizes, each drawn at its size.
    std::vector<Picture> icons;
    for (int size : Icon::sizes())
        icons.push_back({QStringLiteral("icons/rockfield-%1.png").arg(size), Icon::image(size), "png", AssetCheck::Alpha::Tile, 0.0});

    struct Effect
    {
        QString name;
        SynthSound sound;
    };
    const Effect effects[] = {
        {QStringLiteral("Glass.wav"), SoundEffects::glass()},
        {QStringLiteral("Ping.wav"), SoundEffects::ping()},
        {QStringLiteral("Bonk.wav"), SoundEffects::bonk()},
        {QStringLiteral("Basso.wav"), SoundEffects::basso()},
        {QStringLiteral("Pop.wav"), SoundEffects::pop()},
    };

    if (!QDir().mkpath(out.filePath(QStringLiteral("icons")))) {
        complain(QStringLiteral("cannot create directory %1").arg(out.filePath(QStringLiteral("icons"))));
        return 1;
    }
    const QString svgPath = out.filePath(QStringLiteral("icons/rockfield.svg"));
    const QByteArray svg = Icon::svg();

    bool ok = writeFile(svgPath, svg);
    for (const Picture& picture : pictures)
        ok = writeImage(out.filePath(picture.name), picture.image, picture.format) && ok;
    for (const Picture& picture : icons)
        ok = writeImage(out.filePath(picture.name), picture.image, picture.format) && ok;
    for (const Effect& effect : effects)
        ok = writeSound(out.filePath(effect.name), effect.sound) && ok;
    if (!ok)
        return 1;

    QStringList problems;
    for (const Picture& picture : pictures) {
        const QString path = out.filePath(picture.name);
        problems += AssetCheck::image(path, picture.image, picture.alpha);
        if (picture.radius > 0.0)
            problems += AssetCheck::insideCircle(path, picture.radius);
    }
    for (const Picture& picture : icons) {
        problems += AssetCheck::image(out.filePath(picture.name), picture.image, picture.alpha);
        problems += AssetCheck::crispTile(out.filePath(picture.name), Icon::rimStart(picture.image.width()));
    }
    problems += AssetCheck::file(svgPath, svg);
    for (const Effect& effect : effects)
        problems += AssetCheck::wave(out.filePath(effect.name), double(effect.sound.size()) / SynthSound::SampleRate,
                                     SynthSound::SampleRate, SoundEffects::PeakDbfs);
    for (const QString& problem : problems)
        complain(problem);
    return problems.isEmpty() ? 0 : 1;
}
