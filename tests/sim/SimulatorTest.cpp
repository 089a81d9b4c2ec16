/*
 * Runs whole scripts through the simulator and reads back what it prints. The helper run gives the
 * text to runScript, keeps the exit status and both streams, and parses each output line as a JSON
 * object, so that a test can look at one state after another. Most tests queue fixed random draws
 * before the new game, which puts the asteroids at known places and lets positions be checked as
 * plain numbers. Two tests call the simulator for rendering or count live objects around a run
 * instead.
 */
#include "Platform/Image.h"
#include "tests/support/Rendering.h"
#include "tools/sim/RunScript.h"
#include "tools/sim/Simulator.h"
#include "Source/ZDGameView.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// The outcome of one script: states holds the lines of out, parsed, in the order they were
// printed. The status stays -1 until runScript has given one.
struct SimRun {
    int status { -1 };
    std::string out;
    std::string err;
    std::vector<QJsonObject> states;
};

SimRun run(const std::string& script)
{
    std::istringstream in(script);
    std::ostringstream out;
    std::ostringstream err;
    SimRun result;
    result.status = runScript(in, out, err);
    result.out = out.str();
    result.err = err.str();
    std::istringstream lines(result.out);
    // The output must be nothing but JSON objects, one to a line; anything else the simulator
    // printed there would fail here.
    for (std::string line; std::getline(lines, line);) {
        QJsonParseError error;
        QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        EXPECT_TRUE(document.isObject()) << line;
        result.states.push_back(document.object());
    }
    return result;
}

// Three large asteroids placed by their seven draws each: one at the bottom edge drifting up
// and left, two still ones on the right edge.
const std::string threeRoids = "rand 0 1073741824 0 536870912 0 0 2147483647\n"
                               "rand 2147483647 0 2147483647 2147483647 2147483647 1073741824 1073741824\n"
                               "rand 1073741824 1073741824 1073741824 1073741824 1073741824 1073741824 1073741824\n";

// Asteroids are listed in the order they were placed, so index 0 is the one made from the first
// line of draws.
QJsonObject roid(const QJsonObject& state, int index)
{
    return state["roids"].toArray()[index].toObject();
}

// Builds the expected list, so that a position or a whole frame is compared at once.
QJsonArray array(std::initializer_list<double> values)
{
    QJsonArray made;
    for (double value : values)
        made.append(value);
    return made;
}

}

TEST(Simulator, StateLineBeforeAnyGame)
{
    SimRun result = run("state\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Compared as text, which fixes the order of the keys as well. The displays are null, not 0,
    // until a game has begun.
    EXPECT_EQ(result.out,
        "{\"ticks\":0,\"level\":0,\"score\":0,\"lives\":0,\"numRoids\":0,\"timer\":false,\"picture\":\"IntroScreen.tiff\","
        "\"scoreDisplay\":null,\"livesDisplay\":null,\"sounds\":[],\"objects\":3,\"player\":null,\"roids\":[],\"shots\":[]}\n");
}

// Every key in its place, and the scripted draws put the asteroids where they were asked to be.
TEST(Simulator, StateLineOfANewGame)
{
    SimRun result = run(threeRoids + "new\nstate\n");
    EXPECT_EQ(result.status, 0);
    // The fourth draw of each asteroid shows in its angle: 536870912 is a quarter of the range and
    // gives 90, 1073741824 is half and gives 180, 2147483647 gives 360. A frame is centred on its
    // loc: 320 - 30 = 290 for a large asteroid 60 wide. numRoids is still 0 although three are
    // listed; it is 3 after the first tick.
    EXPECT_EQ(result.out,
        "{\"ticks\":0,\"level\":1,\"score\":0,\"lives\":3,\"numRoids\":0,\"timer\":true,\"picture\":\"backdrop.tiff\","
        "\"scoreDisplay\":0,\"livesDisplay\":3,\"sounds\":[\"Glass\"],\"objects\":13,"
        "\"player\":{\"loc\":[320,240],\"speed\":[0,0],\"frame\":[295,215,50,50],\"angle\":90,\"age\":0,\"shielded\":true,"
        "\"updateCycle\":10,\"numShots\":0,\"keys\":[false,false,false,false]},"
        "\"roids\":[{\"size\":3,\"loc\":[320,50],\"speed\":[-3,3],\"frame\":[290,20,60,60],\"angle\":90,\"rotateSpeed\":-8},"
        "{\"size\":3,\"loc\":[590,50],\"speed\":[0,0],\"frame\":[560,20,60,60],\"angle\":360,\"rotateSpeed\":8},"
        "{\"size\":3,\"loc\":[590,240],\"speed\":[0,0],\"frame\":[560,210,60,60],\"angle\":180,\"rotateSpeed\":0}],"
        "\"shots\":[]}\n");
}

TEST(Simulator, TicksMoveTheFieldAndCountTheFirings)
{
    // The "tick 0" must change nothing, so the second state still says 1 and the third 1 + 9 = 10.
    SimRun result = run(threeRoids + "new\ntick\nstate\ntick 0\nstate\ntick 9\nstate\n");
    ASSERT_EQ(result.states.size(), 3u);
    const QJsonObject& first = result.states[0];
    EXPECT_EQ(first["ticks"].toInt(), 1);
    EXPECT_EQ(first["numRoids"].toInt(), 3);
    // Speed (-3, 3) is added once a tick: (320, 50) becomes (317, 53), and after ten ticks (290,
    // 80). The angle goes from 90 by -8 to 82.
    EXPECT_EQ(roid(first, 0)["loc"].toArray(), array({ 317, 53 }));
    EXPECT_EQ(roid(first, 0)["frame"].toArray(), array({ 287, 23, 60, 60 }));
    EXPECT_EQ(roid(first, 0)["angle"].toInt(), 82);
    EXPECT_EQ(roid(first, 1)["angle"].toInt(), 8) << "360 + 8 wraps";
    EXPECT_EQ(first["player"].toObject()["age"].toInt(), 1);
    EXPECT_EQ(result.states[1]["ticks"].toInt(), 1);
    EXPECT_EQ(result.states[2]["ticks"].toInt(), 10);
    EXPECT_EQ(roid(result.states[2], 0)["loc"].toArray(), array({ 290, 80 }));
}

TEST(Simulator, KeysReachTheShip)
{
    // The key 123 is never let go of in this script, so it is the press of 124 that clears it.
    SimRun result = run(threeRoids + "new\ndown 126\nstate\ntick\nstate\ndown 123\ntick\nstate\nup 126\ndown 124\nstate\nup 124\ndown 9\nstate\n");
    ASSERT_EQ(result.states.size(), 5u);
    auto player = [&](int i) { return result.states[i]["player"].toObject(); };
    auto keys = [&](int i) { return player(i)["keys"].toArray(); };
    EXPECT_EQ(keys(0), (QJsonArray { false, false, true, false }));
    EXPECT_EQ(result.states[0]["sounds"].toArray(), (QJsonArray { "Glass", "Basso" }));
    EXPECT_EQ(result.states[1]["sounds"].toArray(), QJsonArray {}) << "only the sounds since the last state";
    // Narrowed to float before the comparison, because 0.2f and the double 0.2 are different
    // values.
    EXPECT_EQ(static_cast<float>(player(1)["speed"].toArray()[1].toDouble()), 0.2f) << "thrust straight up";
    EXPECT_EQ(keys(2), (QJsonArray { true, false, true, false }));
    // One tick of turning left adds 10 to the starting angle of 90.
    EXPECT_EQ(player(2)["angle"].toInt(), 100);
    EXPECT_EQ(keys(3), (QJsonArray { false, true, false, false })) << "right clears left";
    EXPECT_EQ(keys(4), (QJsonArray { false, false, false, false })) << "an unknown key code changes nothing";
}

TEST(Simulator, FiredShotsAreListedNewestFirst)
{
    // The fire key stays down: the second shot comes seven ticks after the first, so the ages
    // after eight ticks are 1 and 8.
    SimRun result = run(threeRoids + "new\ndown 49\ntick\nstate\ntick 7\nstate\n");
    ASSERT_EQ(result.states.size(), 2u);
    EXPECT_EQ(result.states[0]["sounds"].toArray(), (QJsonArray { "Glass", "Pop" }));
    QJsonArray shots = result.states[1]["shots"].toArray();
    // The shots are indexed below, so a wrong count must stop the test here.
    ASSERT_EQ(shots.size(), 2);
    EXPECT_EQ(shots[0].toObject()["age"].toInt(), 1);
    EXPECT_EQ(shots[0].toObject()["loc"].toArray(), array({ 320, 269 }));
    EXPECT_EQ(shots[0].toObject()["frame"].toArray(), array({ 316, 265, 8, 8 }));
    EXPECT_EQ(shots[1].toObject()["age"].toInt(), 8);
    // Seven ticks more at 4 a tick: 269 + 28 = 297.
    EXPECT_EQ(shots[1].toObject()["loc"].toArray(), array({ 320, 297 }));
    EXPECT_EQ(result.states[1]["player"].toObject()["numShots"].toInt(), 2);
}

TEST(Simulator, PauseStopsAndResumesTheTimer)
{
    // A pause before any game must not start the timer. Later the 5 ticks fall within a pause and
    // are not counted, which gives 2 + 3 = 5 at the end.
    SimRun result = run("pause\nstate\n" + threeRoids + "new\ntick 2\npause\ntick 5\nstate\npause\ntick 3\nstate\n");
    ASSERT_EQ(result.states.size(), 3u);
    EXPECT_FALSE(result.states[0]["timer"].toBool()) << "no game to resume";
    EXPECT_EQ(result.states[1]["ticks"].toInt(), 2);
    EXPECT_FALSE(result.states[1]["timer"].toBool());
    EXPECT_EQ(result.states[2]["ticks"].toInt(), 5);
    EXPECT_TRUE(result.states[2]["timer"].toBool());
}

// Each command is an event: what the last one let go of is gone before the next.
TEST(Simulator, TheOldLevelIsFreedAfterTheCommandThatReplacedIt)
{
    SimRun result = run("seed 3\nnew\ntick 5\nnew\nstate\n");
    ASSERT_EQ(result.states.size(), 1u);
    // The same count as after a single new game; a first level still held would make it larger.
    EXPECT_EQ(result.states[0]["objects"].toInt(), 13);
}

TEST(Simulator, QueuedDrawsComeFirstThenTheSeededGenerator)
{
    std::string oneRoid = "rand 1073741824 1073741824 1073741824 1073741824 1073741824 1073741824 1073741824\n";
    SimRun plain = run("seed 11\nnew\nstate\n");
    // The seven queued draws make the first asteroid and take nothing from the seeded sequence, so
    // the second one here gets the draws that made the first in the plain run.
    SimRun queued = run("seed 11\n" + oneRoid + "new\nstate\n");
    ASSERT_EQ(plain.states.size(), 1u);
    ASSERT_EQ(queued.states.size(), 1u);
    EXPECT_EQ(roid(queued.states[0], 0)["loc"].toArray(), array({ 590, 240 }));
    EXPECT_EQ(roid(queued.states[0], 1), roid(plain.states[0], 0));
    EXPECT_EQ(roid(queued.states[0], 2), roid(plain.states[0], 1));
}

TEST(Simulator, TheSameScriptGivesTheSameOutput)
{
    std::string script = "seed 2024\nnew\ndown 49\ndown 123\ntick 120\nstate\nup 123\ndown 126\ntick 200\nstate\n"
                         "up 49\nup 126\ntick 300\nstate\n";
    SimRun first = run(script);
    SimRun second = run(script);
    ASSERT_EQ(first.states.size(), 3u);
    EXPECT_EQ(first.out, second.out);
    // "seed 2024" is nine characters long, so the rest of the script stays the same and only the
    // seed differs.
    SimRun otherSeed = run("seed 2025" + script.substr(9));
    EXPECT_NE(first.out, otherSeed.out);
}

TEST(Simulator, ABadLineStopsTheRunWithItsNumber)
{
    // The empty line and the comment are counted too, which makes the bad line number 4.
    SimRun result = run("state\n\n# set up\ntick x\nstate\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.states.size(), 1u) << "nothing printed for the bad line or after it";
    EXPECT_EQ(result.err, "rockfield-sim: line 4: tick: \"x\" is not a whole number\n");
}

TEST(Simulator, TheLastLineNeedsNoLineEnd)
{
    SimRun result = run("new\ntick 2\nstate");
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.states.size(), 1u);
    EXPECT_EQ(result.states[0]["ticks"].toInt(), 2);
}

TEST(Simulator, RendersTheViewAsDrawnUpsideUp)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::string path = QDir(folder.path()).filePath("frame.png").toStdString();
    std::ostringstream out;
    Simulator simulator(out);
    for (const char* line : { "seed 5", "new", "tick 3" })
        ASSERT_FALSE(simulator.run(std::get<Script::Command>(Script::parseLine(line))));
    // Built by hand and not parsed, since a script line splits at blanks and the temporary
    // folder's path might hold one.
    Script::Command render;
    render.kind = Script::Kind::Render;
    render.path = path;
    ASSERT_EQ(simulator.run(render), std::nullopt);

    QImage written(QString::fromStdString(path));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(640, 480));
    // Drawn from the same view with no tick in between, so both pictures show the same moment.
    QImage expected = renderView(simulator.gameView(), Qt::black);
    // A PNG may load in another pixel format than the one it was drawn in; with both in one format
    // the comparison is about the pixels.
    EXPECT_EQ(written.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
}

TEST(Simulator, AnUnwritableRenderPathIsABadLine)
{
    SimRun result = run("new\nstate\nrender /nonexistent-folder/frame.png\nstate\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.states.size(), 1u);
    // Only the start is compared, as rfind at position 0 gives 0 just when the text begins so;
    // what follows the path is left open.
    EXPECT_EQ(result.err.rfind("rockfield-sim: line 3: render: cannot write \"/nonexistent-folder/frame.png\"", 0), 0u) << result.err;
}

TEST(Simulator, LeavesNoObjectBehind)
{
    // Named images are forgotten before both counts, so that pictures loaded earlier or during the
    // run do not upset the comparison.
    Image::forgetNamedImages();
    int64_t before = Object::liveObjects();
    SimRun result = run("seed 8\nnew\ndown 49\ndown 126\ntick 400\nstate\n");
    EXPECT_EQ(result.status, 0);
    Image::forgetNamedImages();
    EXPECT_EQ(Object::liveObjects(), before);
}
