/*
 * Plays scripted games, records them, and checks that the recording alone brings the same game
 * back. Script lines go through the parser to a simulator whose view a recorder watches; the
 * recording is written to text, read again and handed to the verifier with a new simulator, and
 * the verdict is compared with the ticks and digests of the first run. Other tests change one
 * event, let a second game follow the first, or stir the C library's generator from another
 * thread. The last two give the reader bad text and paths that are not regular files, and compare
 * its messages.
 */
#include "Platform/EventObserver.h"
#include "Platform/Random.h"
#include "Records/Recorder.h"
#include "Records/ReplayFile.h"
#include "Records/Script.h"
#include "tools/sim/Simulator.h"
#include "Records/StateDigest.h"
#include "tools/sim/VerifyReplay.h"
#include "Source/ZDGameView.h"

#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

// Plays simulator lines on a game that a recorder watches; gives the games it recorded and
// the digest of the last state.
struct Played {
    std::vector<Recorder::Game> games;
    uint64_t finalDigest { 0 };
    // Firings of the game's timer, not the sum of the tick lines: ticks asked for during a pause
    // do not count.
    int64_t ticks { 0 };
};

// Feeds the script to the simulator line by line, and the recorder's callback fills in the games.
// A game still going at the end of the script is handed over with its over flag false.
Played playRecorded(const std::string& script, bool finishAtEnd = true)
{
    std::ostringstream out;
    Played played;
    Simulator simulator(out);
    // The callback writes to played by reference, so played must be declared before the recorder.
    // The recorder must also come after the simulator, so that it is destroyed while the view it
    // watches still exists.
    Recorder recorder(*simulator.gameView(), [&](const Recorder::Game& game) { played.games.push_back(game); });
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        Script::Result result = Script::parseLine(line);
        // ASSERT_* cannot be used in a function that returns a value. A line that does not parse
        // is reported here, and std::get below then throws.
        EXPECT_TRUE(std::holds_alternative<Script::Command>(result)) << line;
        EXPECT_FALSE(simulator.run(std::get<Script::Command>(result))) << line;
    }
    if (finishAtEnd)
        recorder.finish();
    played.finalDigest = stateDigest(*simulator.gameView());
    played.ticks = simulator.ticks();
    return played;
}

// Plays the recording on a simulator of its own, so the verdict rests on the recording and not on
// the view that was recorded. What that simulator prints is dropped.
Verdict verified(const Replay::Recording& recording)
{
    std::ostringstream out;
    Simulator simulator(out);
    return verifyReplay(recording, simulator);
}

// Sends the recording through its text form, so that the tests verify what a replay file would
// hold. If the text is refused, the reason is reported first and then std::get throws.
Replay::Recording readBack(const Recorder::Game& game)
{
    Replay::ReadResult read = Replay::read(Replay::write(game.recording));
    if (auto* error = std::get_if<std::string>(&read))
        ADD_FAILURE() << *error;
    return std::get<Replay::Recording>(read);
}

// Turns, thrust, bursts of fire, a pause held over some ticks of the clock, a ship lost
// (seed 17 loses ships at ticks 119 and 329), and the game played on past tick 1000.
const std::string aGame = "seed 17\n"
                          "new\n"
                          "tick 5\ndown 123\ntick 20\nup 123\n"
                          "down 49\ntick 3\nup 49\ntick 4\ndown 49\ntick 2\nup 49\n"
                          "down 126\ntick 40\nup 126\ndown 124\ntick 9\nup 124\n"
                          "pause\npause\ntick 1\npause\ntick 7\npause\n"
                          "down 126\ndown 123\ntick 300\nup 123\nup 126\n"
                          "tick 16\ndown 124\ntick 30\nup 124\ndown 126\ntick 20\nup 126\n"
                          "tick 534\ndown 49\ntick 1\nup 49\ntick 120\n";

}

TEST(Replay, ARecordedGamePlaysBackToTheSameStateAndAgreesAtEveryCheckpoint)
{
    Played played = playRecorded(aGame);
    ASSERT_EQ(played.games.size(), 1u);
    const Recorder::Game& game = played.games.front();
    EXPECT_FALSE(game.over);
    EXPECT_EQ(game.recording.endTick, played.ticks);
    EXPECT_EQ(game.recording.endDigest, played.finalDigest);
    EXPECT_EQ(game.recording.seed, 17u);
    // The tick lines add up to 1112, but the "tick 7" falls between a pause and the next one,
    // while the timer stands still: 1112 - 7 = 1105.
    EXPECT_EQ(game.recording.endTick, 1105);
    EXPECT_EQ(game.lives, 1);

    Replay::Recording recording = readBack(game);
    // Comparing the two texts covers whatever the format writes, without naming the fields one by
    // one.
    EXPECT_EQ(Replay::write(recording), Replay::write(game.recording));
    Verdict verdict = verified(recording);
    EXPECT_TRUE(verdict.agrees) << verdict.detail;
    EXPECT_EQ(verdict.tick, played.ticks);
    // Whole intervals only: the division drops the ticks after the last checkpoint, which the end
    // digest covers.
    EXPECT_EQ(verdict.checkpoints, static_cast<int>(played.ticks / Recorder::checkpointInterval));
}

TEST(Replay, OneEventChangedFailsAtTheFirstCheckpointAfterIt)
{
    Replay::Recording recording = readBack(playRecorded(aGame).games.front());
    // The tick at which a change at the given tick should be noticed. A checkpoint on that very
    // tick counts too, and with none left the end of the recording is where the digests are
    // compared.
    auto firstCheckAfter = [&](int64_t tick) {
        for (const Replay::Event& event : recording.events) {
            if (event.kind == Replay::Event::Kind::Check && event.tick >= tick)
                return event.tick;
        }
        return recording.endTick;
    };
    // Each row changes the n-th key event of the game in one way: the turn at tick 400, the
    // end of the thrust at 450, the press and release of the shot at 984. (A change to the
    // ship lost at tick 329 may leave no trace: the next ship starts afresh.)
    struct Change {
        const char* name;
        // Counted from 0 over presses and releases alone; checkpoints and other events are passed
        // over.
        size_t keyEvent;
        std::function<void(Replay::Event&)> apply;
    };
    // Counting the keys of aGame from 0, number 14 is "down 124" at tick 400, 17 is "up 126" at
    // 450, 18 is "down 49" at 984 and 19 is "up 49" at 985. An edit to the script before these
    // moves the numbers.
    const Change changes[] = {
        { "another key", 14, [](Replay::Event& e) { e.keyCode = 123; } },
        { "one tick later", 17, [](Replay::Event& e) { e.tick += 1; } },
        { "a press made a release", 18, [](Replay::Event& e) { e.kind = Replay::Event::Kind::Up; } },
        { "the last shot a tick sooner", 19, [](Replay::Event& e) { e.tick -= 1; } },
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // A fresh copy for each row, so that the changes do not pile up.
        Replay::Recording changed = recording;
        size_t seen = 0;
        int64_t at = -1;
        for (Replay::Event& event : changed.events) {
            if (event.kind != Replay::Event::Kind::Down && event.kind != Replay::Event::Kind::Up)
                continue;
            if (seen++ == change.keyEvent) {
                change.apply(event);
                // Read after the change, so a moved event counts from its new tick: number 17
                // gives 451, not 450.
                at = event.tick;
                break;
            }
        }
        // Still -1 if the script has fewer key events than the row asks for; the row would then
        // have tested nothing.
        ASSERT_GE(at, 0);
        Verdict verdict = verified(changed);
        EXPECT_FALSE(verdict.agrees);
        EXPECT_EQ(verdict.tick, firstCheckAfter(at)) << verdict.detail;
    }
}

TEST(Replay, TheLastShipLostEndsTheGameAndTheNextGameStartsWhereTheDrawsStood)
{
    // Seed 1 with the thrust held loses its four ships by tick 604; a second game follows.
    Played played = playRecorded("seed 1\nnew\ndown 126\ndown 123\ntick 700\nnew\ntick 650\n");
    ASSERT_EQ(played.games.size(), 2u);
    const Recorder::Game& first = played.games[0];
    EXPECT_TRUE(first.over);
    // The game's end closes the recording, so the rest of the 700 ticks is not part of it.
    EXPECT_LT(first.recording.endTick, 700);
    // The first game starts straight after the seed. The second begins after the draws the first
    // one used, and that count lets it be played back by itself, without the first.
    EXPECT_EQ(first.recording.draws, 0u);
    const Recorder::Game& second = played.games[1];
    EXPECT_FALSE(second.over);
    EXPECT_GT(second.recording.draws, 0u);
    // Ticks are counted from the start of each game, not from the start of the script.
    EXPECT_EQ(second.recording.endTick, 650);
    for (const Recorder::Game& game : played.games) {
        Verdict verdict = verified(readBack(game));
        EXPECT_TRUE(verdict.agrees) << verdict.detail;
    }
}

// Libraries in the program (a sound server's client, for one) draw from the C library's
// generator and seed it, from threads of their own: the game plays on, tick for tick, as if
// nothing had.
TEST(Replay, AGameIsTheSameWhileAnotherThreadDrawsFromTheCLibrary)
{
    // Takes a digest at each firing of the timer, so that two runs can be compared tick by tick
    // and not just at their end.
    struct EveryTick : EventObserver {
        ZDGameView* game { nullptr };
        std::vector<uint64_t> digests;
        void timerFired() override { digests.push_back(stateDigest(*game)); }
    };
    // Shots and turns all the while: rocks broken up, and their pieces drawn, to the end.
    std::string shooting = "seed 20270101\nnew\n";
    // Six ticks a round, 720 in all, with a shot and a turn in each round.
    for (int i = 0; i < 120; ++i)
        shooting += "down 49\ntick 2\nup 49\ndown 123\ntick 4\nup 123\n";

    // Plays the same script with or without company: a null pointer means that no other thread is
    // waited for. Gives the digest of each tick and the number of draws the game made.
    auto play = [&](std::atomic<bool>* drawing) {
        std::ostringstream out;
        Simulator simulator(out);
        EveryTick ticks;
        ticks.game = simulator.gameView();
        // The observer is a local of this lambda, so it must be removed again before the lambda
        // returns.
        Events::addObserver(&ticks);
        std::istringstream lines(shooting);
        for (std::string line; std::getline(lines, line);) {
            // The other thread is seen to draw between every two lines of the game.
            if (drawing) {
                // The flag is cleared here and set by the other thread after a draw; the game
                // waits until it sees it set.
                drawing->store(false);
                while (!drawing->load())
                    std::this_thread::yield();
            }
            EXPECT_FALSE(simulator.run(std::get<Script::Command>(Script::parseLine(line)))) << line;
        }
        Events::removeObserver(&ticks);
        EXPECT_GT(simulator.gameView()->score(), 500) << "too few rocks broken up to draw much";
        return std::make_pair(ticks.digests, Random::drawsSinceSeed());
    };

    auto alone = play(nullptr);

    std::atomic<bool> stop { false };
    std::atomic<bool> drawing { false };
    std::atomic<uint64_t> otherDraws { 0 };
    std::thread other([&] {
        for (unsigned n = 0; !stop.load(); ++n) {
            std::rand();
            // Seeds at n = 0, 4096, 8192 and so on, so the C library's sequence is restarted as
            // well as used up.
            if (n % 4096 == 0)
                std::srand(n);
            otherDraws.fetch_add(1);
            drawing.store(true);
        }
    });
    // The other thread must be running before this call and be stopped only after it: without it,
    // play would wait for the flag for ever.
    auto beside = play(&drawing);
    stop.store(true);
    other.join();

    EXPECT_GT(otherDraws.load(), 0u);
    EXPECT_GT(alone.second, 100u) << "the game drew too little to show anything";
    EXPECT_EQ(beside.second, alone.second);
    // The loop below indexes both lists, so unequal lengths must stop the test here.
    ASSERT_EQ(beside.first.size(), alone.first.size());
    for (size_t tick = 0; tick < alone.first.size(); ++tick)
        ASSERT_EQ(beside.first[tick], alone.first[tick]) << "the games differ at tick " << tick + 1;
}

TEST(ReplayFile, RefusesBadTextWithOneLine)
{
    const std::string head = "replay 1\nseed 5\ndraws 0\nnew\n";
    const std::string digest = " 0123456789abcdef\n";
    struct Row {
        const char* name;
        std::string text;
        std::string message;
    };
    const Row rows[] = {
        { "empty", "", "empty: not a Rockfield replay" },
        { "a script", "seed 5\nnew\n", "not a Rockfield replay (its first line is not \"replay 1\")" },
        { "binary", std::string("\x7f" "ELF\x02\x01\x01\0\0", 9), "line 1: holds bytes that are not text" },
        { "newer", "replay 2\n", "replay version 2 is newer than this Rockfield reads (1)" },
        { "truncated", head + "tick 40\ndown 49\n", "cut short: it stops before its end line" },
        { "cut inside a line", head + "tick 40\nend 4", "line 6: end: needs a tick count and a digest" },
        { "corrupt digest", head + "end 0 0123456789abcdeg\n", "line 5: end: \"0123456789abcdeg\" is not a digest (16 hexadecimal digits)" },
        { "no seed", "replay 1\ndraws 0\n", "line 2: a \"draws\" line has no place here" },
        { "files written", head + "render /tmp/x.png\nend 0" + digest, "line 5: a \"render\" line has no place here" },
        { "a check at the wrong tick", head + "tick 10\ncheck 9" + digest, "line 6: check at tick 9, but the lines before come to tick 10" },
        { "more after the end", head + "end 0" + digest + "down 49\n", "line 6: more after the end line" },
        { "huge tick run", head + "tick 1000000000\n", "line 5: the replay runs past 10000000 ticks" },
        { "ticks that add up", head + std::string("tick 9999999\ntick 1\ntick 1\n"), "line 7: the replay runs past 10000000 ticks" },
        { "huge draw count", "replay 1\nseed 5\ndraws 100000001\n", "line 3: draws: \"100000001\" is out of range (0 to 100000000)" },
        { "ticks before the game", "replay 1\nseed 5\ndraws 0\n+3 new\n", "line 4: no ticks go before the game begins" },
        { "ticks on the end line", head + "+9999999 down 49\n+2 end 10000001" + digest, "line 6: the replay runs past 10000000 ticks" },
        { "a very long line", head + "#" + std::string(300, 'x') + "\n", "line 5: longer than 256 bytes" },
        { "over 4 MiB", head + std::string(4 * 1024 * 1024, '\n'), "larger than 4 MiB: not a replay" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Replay::ReadResult read = Replay::read(row.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        EXPECT_EQ(std::get<std::string>(read), row.message);
    }
    // Millions of lines inside the size are read in one pass: blank ones here.
    Replay::ReadResult blank = Replay::read(head + std::string(4 * 1024 * 1024 - 100, '\n') + "end 0" + digest);
    EXPECT_TRUE(std::holds_alternative<Replay::Recording>(blank));
}

TEST(ReplayFile, ReadsOnlyARegularFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::string fifo = folder.filePath("pipe").toStdString();
    // A plain open of a pipe for reading waits for a writer, and there is none here: a reader that
    // did not look at the kind of file first could hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        std::string path;
        std::string message;
    };
    // The first two exist but are no regular files; the third does not exist, and the system's own
    // reason is passed on.
    const Row rows[] = {
        { fifo, "not a regular file" },
        { folder.path().toStdString(), "not a regular file" },
        { folder.filePath("none").toStdString(), "cannot be read: No such file or directory" },
    };
    for (const Row& row : rows) {
        Replay::ReadResult read = Replay::readFile(row.path);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << row.path;
        EXPECT_EQ(std::get<std::string>(read), row.message);
    }
}
