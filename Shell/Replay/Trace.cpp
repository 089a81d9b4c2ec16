/*
 * Writes the game's state and picture into a folder for tests to compare. The folder is one static
 * path shared by the whole process, and tracing counts as enabled while it is not empty. A Trace
 * object observes events: "newGame:" sets its tick count back, timer firings raise it, and at
 * multiples of 100 the frame is written, then the state. writeState() needs no object and takes
 * the tick from its caller. A failed write is reported on stderr and the game goes on.
 */
#include "Shell/Replay/Trace.h"

#include "Platform/BoundedFile.h"
#include "Platform/Field/GameViewHost.h"
#include "Platform/Graphics.h"
#include "Platform/Image.h"
#include "Platform/MessageText.h"
#include "Records/StateJson.h"
#include "Platform/ViewDrawing.h"
#include "Source/ZDGameView.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <cstdio>

namespace {
QString& folder()
{
    static QString path;
    return path;
}
}

void Trace::setFolder(const QString& path)
{
    folder() = path;
}

bool Trace::enabled()
{
    return !folder().isEmpty();
}

namespace {
void writeStateFile(ZDGameView& gameView, int64_t ticks, const QString& name)
{
    SimulatorState extras;
    extras.ticks = ticks;
    // Only these two pictures are reported by name; with another image, or none, the field keeps
    // its default. The loop's name hides the parameter, which is the file's name again below.
    for (const char* name : { "backdrop.tiff", "IntroScreen.tiff" }) {
        if (gameView.image() && gameView.image() == Image::imageNamed(name))
            extras.picture = name;
    }
    std::string line = stateJson(gameView, extras) + '\n';
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a test reading
    // state.json during a game finds the earlier state or the new one, not half of one. If the
    // write fails, commit() is skipped and the earlier file stays.
    QSaveFile file(folder() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(line.data(), static_cast<qint64>(line.size())) < 0 || !file.commit())
        std::fprintf(stderr, "rockfield: --trace: cannot write the state: %s\n", file.errorString().toLocal8Bit().constData());
}
}

void Trace::writeState(ZDGameView& gameView, int64_t ticks)
{
    if (enabled())
        writeStateFile(gameView, ticks, QStringLiteral("final-state.json"));
}

Trace::Trace(GameViewHost* host)
    : QObject(host)
    , m_host(host)
{
    Events::addObserver(this);
}

Trace::~Trace()
{
    Events::removeObserver(this);
}

void Trace::commandWillRun(const std::string& action)
{
    if (action == "newGame:")
        m_ticks = 0;
}

void Trace::timerFired()
{
    // Counted before the test, so the first frame is at tick 100 and not 0; tick 250 returns here.
    if (++m_ticks % frameInterval != 0)
        return;
    writeFrame();
    if (auto* game = m_host ? dynamic_cast<ZDGameView*>(m_host->view()) : nullptr)
        writeStateFile(*game, m_ticks, QStringLiteral("state.json"));
}

void Trace::writeFrame()
{
    View* view = m_host ? m_host->view() : nullptr;
    if (!view)
        return;
    QImage image(GameViewHost::fieldWidth, GameViewHost::fieldHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so whatever the view leaves undrawn would otherwise
    // differ from run to run.
    image.fill(Qt::black);
    {
        // The inner block ends the painter before the image is read for saving.
        QPainter painter(&image);
        drawView(painter, *view, { 0, static_cast<double>(image.height()), 1 }, view->bounds(), GraphicsContext::Surface::Opaque);
    }
    // Padded to six digits so that names sort by tick: tick 300 gives frame-000300.png.
    std::string path = (folder() + QStringLiteral("/frame-%1.png").arg(m_ticks, 6, 10, QLatin1Char('0'))).toStdString();
    QByteArray png;
    // The PNG is encoded in memory, so an encoding failure leaves no file behind.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Only ever a regular file: a FIFO of that name would hold the game until someone read it.
    std::string failure = image.save(&buffer, "PNG") ? writeRegularFile(path, png.toStdString()) : "the picture cannot be made";
    if (!failure.empty())
        std::fprintf(stderr, "rockfield: --trace: cannot write %s: %s\n", shownInMessage(path).c_str(), failure.c_str());
}
