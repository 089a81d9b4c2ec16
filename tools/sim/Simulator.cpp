/*
 * Drives the real game view without a screen or a real clock. The constructor points the
 * program-wide sound output and random queue at a fresh start and builds the view; run then turns
 * each script command into an event on the manual run loop, where time moves only by ticks of 30
 * ms. State lines, digests and pictures are read from the view between those events. runScript
 * feeds a whole script through this, stops at the first bad line, and can record the first game as
 * a replay.
 */
#include "tools/sim/Simulator.h"

#include "Platform/BoundedFile.h"
#include "Platform/EventObserver.h"
#include "Platform/Graphics.h"
#include "Platform/Image.h"
#include "Platform/PropertyCoder.h"
#include "Platform/Random.h"
#include "Records/Recorder.h"
#include "Records/StateDigest.h"
#include "Records/StateJson.h"
#include "Platform/ViewClass.h"
#include "Platform/ViewDrawing.h"
#include "Source/ZDGameView.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <stdexcept>

namespace {

constexpr const char* introPicture = "IntroScreen.tiff";
constexpr const char* backdropPicture = "backdrop.tiff";

// Gives null when the class is not known, when its initializer gives nothing, or when what it
// gives is not a game view; the constructor turns each into one exception. The frame is the size
// of the picture render makes.
ZDGameView* makeGameView()
{
    PropertyCoder coder;
    coder.setRect("frame", Rect(0, 0, 640, 480));
    coder.setString("image", introPicture);
    View* view = ViewClass::allocate("ZDGameView");
    View* made = view ? view->initWithCoder(&coder) : nullptr;
    return dynamic_cast<ZDGameView*>(made);
}

}

// The window, the displays and the sound recorder are members, so they are ready before the view
// is tied to them here.
Simulator::Simulator(std::ostream& out)
    : m_out(out)
{
    Random::clearQueue();
    Sound::setOutput(&m_sounds);
    // Both pictures are loaded before anything is counted, so the object count never
    // depends on whether a state line asked for the picture's name before the game did.
    Image::imageNamed(introPicture);
    Image::imageNamed(backdropPicture);
    m_gameView = makeGameView();
    if (!m_gameView) {
        // A constructor that throws gets no destructor call, so the output is taken back by hand;
        // it would otherwise point at a recorder that is gone.
        Sound::setOutput(nullptr);
        throw std::runtime_error("the game view cannot be made");
    }
    // Keys come through a window and commands as the interface file's, as in the game, so
    // that whatever watches the game's events (a recorder) sees them here too.
    m_gameView->setWindow(&m_window);
    m_window.makeFirstResponder(m_gameView);
    m_gameView->connectOutlet("scoreDisplay", &m_scoreDisplay);
    m_gameView->connectOutlet("livesDisplay", &m_livesDisplay);
    AutoreleasePool::drain();
}

// The view is released in the body, while the run loop, the window and the displays it is
// connected to still exist; the members go after it. The sound output is cleared before its
// recorder goes.
Simulator::~Simulator()
{
    RunLoop::deliver([this] { m_gameView->release(); });
    Sound::setOutput(nullptr);
    Random::clearQueue();
}

std::string Simulator::stateLine()
{
    SimulatorState extras;
    extras.ticks = m_runLoop.firings();
    if (Image* picture = m_gameView->image()) {
        // The picture is known by identity, not by content: the view must hold the very object
        // imageNamed gives. With any other picture, or none, the name keeps its default.
        for (const char* name : { backdropPicture, introPicture }) {
            if (picture == Image::imageNamed(name))
                extras.picture = name;
        }
    }
    extras.scoreDisplay = m_scoreDisplay.lastValue();
    extras.livesDisplay = m_livesDisplay.lastValue();
    extras.sounds = m_sounds.played();
    extras.objects = Object::liveObjects();
    return stateJson(*m_gameView, extras);
}

// Ticks written in front of a command run first, so the command meets the game at the moment it
// was recorded. The events deliver is given must have run by the time it returns, since render's
// failure is set inside one and read at the end.
std::optional<std::string> Simulator::run(const Script::Command& command)
{
    using Script::Kind;
    std::optional<std::string> failure;
    // One tick at a time rather than one long step, so 3 ticks are three advances of 30 ms.
    for (uint64_t i = 0; i < command.ticksBefore; ++i)
        m_runLoop.advanceBy(tickNanoseconds);
    switch (command.kind) {
    case Kind::Skip:
        break;
    case Kind::Seed:
        RunLoop::deliver([&] { Random::srand(static_cast<uint32_t>(command.number)); });
        break;
    case Kind::Draws:
        RunLoop::deliver([&] { Random::skip(command.number); });
        break;
    case Kind::Replay:
        // The number is unsigned, so 0 is the one value below the range.
        if (command.number > Script::replayVersion || command.number < 1)
            failure = "replay: version " + std::to_string(command.number) + " is not one this simulator reads (1)";
        break;
    case Kind::Check:
    case Kind::End:
        // A checkpoint and the end of a replay are held to the same test; neither changes the
        // game.
        if (auto difference = check(static_cast<int64_t>(command.number), command.digest))
            failure = "the game disagrees at tick " + std::to_string(command.number) + " (" + *difference + ")";
        break;
    case Kind::Rand:
        RunLoop::deliver([&] { Random::queue(command.values); });
        break;
    case Kind::New:
        RunLoop::deliver([this] { Events::performCommand(*m_gameView, "newGame:", nullptr); });
        break;
    case Kind::Pause:
        RunLoop::deliver([this] { Events::performCommand(*m_gameView, "pauseGame:", nullptr); });
        break;
    case Kind::Down:
        RunLoop::deliver([&] { m_window.sendKeyDown(KeyEvent(static_cast<uint16_t>(command.number))); });
        break;
    case Kind::Up:
        RunLoop::deliver([&] { m_window.sendKeyUp(KeyEvent(static_cast<uint16_t>(command.number))); });
        break;
    case Kind::Tick:
        // Each firing that falls due is an event of its own.
        for (uint64_t i = 0; i < command.number; ++i)
            m_runLoop.advanceBy(tickNanoseconds);
        break;
    case Kind::State:
        RunLoop::deliver([this] {
            m_out << stateLine() << '\n';
            // Cleared once printed, so a state line carries the sounds since the one before it.
            m_sounds.clear();
        });
        break;
    case Kind::Render:
        RunLoop::deliver([&] { failure = render(command.path); });
        break;
    }
    return failure;
}

// The tick is compared first, since digests taken at different ticks would differ without saying
// why. Nothing comes back when both agree.
std::optional<std::string> Simulator::check(int64_t tick, uint64_t digest)
{
    if (ticks() != tick)
        return "the game is at tick " + std::to_string(ticks()) + ", not " + std::to_string(tick);
    uint64_t own = stateDigest(*m_gameView);
    if (own != digest)
        return "its digest is " + formatDigest(own) + ", not " + formatDigest(digest);
    return std::nullopt;
}

std::optional<std::string> Simulator::render(const std::string& path)
{
    QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
    // The window is black under the game view.
    image.fill(Qt::black);
    {
        // The painter must be finished before the image is saved, so it has a block of its own.
        QPainter painter(&image);
        drawView(painter, *m_gameView, { 0, static_cast<double>(image.height()), 1 }, m_gameView->bounds(), GraphicsContext::Surface::Opaque);
    }
    // The picture is made in memory first, so a failed encoding leaves the file at the path
    // untouched.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return "render: cannot make the picture for " + Script::quoted(path);
    // Only ever a regular file: a FIFO would hold the run until someone read it.
    std::string failure = writeRegularFile(path, png.toStdString());
    if (!failure.empty())
        return "render: cannot write " + Script::quoted(path) + ": " + failure;
    return std::nullopt;
}

int runScript(std::istream& in, std::ostream& out, std::ostream& err, const std::string& recordPath)
{
    Simulator simulator(out);
    // Declared before the recorder, whose callback adds to it, and after the simulator, whose view
    // the recorder watches: the recorder is the first of the three to go. It is attached before
    // the first line is read, so no game is missed.
    std::vector<Replay::Recording> recorded;
    std::optional<Recorder> recorder;
    if (!recordPath.empty())
        recorder.emplace(*simulator.gameView(), [&](const Recorder::Game& game) { recorded.push_back(game.recording); });
    std::string line;
    // Reading the script flushes the output first: a failed write shows as soon as a line is in.
    int writeError = 0;
    for (uint64_t number = 1; std::getline(in, line); ++number) {
        if (!out) {
            // Taken at once, before another call can change errno. The line just read is not run.
            writeError = errno;
            break;
        }
        Script::Result result = Script::parseLine(line);
        std::optional<std::string> failure;
        if (auto* error = std::get_if<Script::Error>(&result))
            failure = error->message;
        else
            failure = simulator.run(std::get<Script::Command>(result));
        if (failure) {
            // Flushed first, so that state lines already printed come before the message about the
            // line that failed.
            out.flush();
            err << "rockfield-sim: line " << number << ": " << *failure << '\n';
            return 2;
        }
    }
    // The loop ends the same way at the end of the script and at a read error; this tells them
    // apart, so a script cut short is not taken for a whole one.
    if (in.bad()) {
        out.flush();
        err << "rockfield-sim: the script could not be read to its end\n";
        return 2;
    }
    // Checked before the replay is written: when the output failed, no replay file is made.
    if (!outputWritten(out, err, writeError))
        return 2;
    if (recorder) {
        recorder->finish();
        if (recorded.empty()) {
            err << "rockfield-sim: no game was played to record\n";
            return 2;
        }
        // Later games are recorded too, but the first alone is written.
        std::string failure = writeRegularFile(recordPath, Replay::write(recorded.front()));
        if (!failure.empty()) {
            err << "rockfield-sim: cannot write the replay " << Script::quoted(recordPath) << ": " << failure << '\n';
            return 2;
        }
    }
    return 0;
}

bool outputWritten(std::ostream& out, std::ostream& err, int earlierError)
{
    int writeError = earlierError;
    // With the stream already failed, the caller's error is used, or else errno as it stands. With
    // it still good, errno is zeroed before the flush, so an old error is not blamed; if it stays
    // 0 and the flush fails, the message gives no reason.
    if (!out && !writeError) {
        writeError = errno;
    } else if (out) {
        errno = 0;
        out.flush();
        writeError = errno;
    }
    if (!out) {
        err << "rockfield-sim: cannot write the output" << (writeError ? std::string(": ") + std::strerror(writeError) : std::string()) << '\n';
        return false;
    }
    return true;
}
