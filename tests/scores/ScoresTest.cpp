/*
 * Covers the high-score table as text and as a file on disk. The table tests need no files: they
 * check ranking, strict reading and the cleaning of names. The store tests each use a fresh
 * temporary folder and look at what is left on disk after loads and adds, including two stores
 * sharing a folder, damaged files, a folder that cannot be made and leftovers of an interrupted
 * save. Reading is all or nothing: one bad line refuses the whole text.
 */
#include "ScoreStore.h"
#include "ScoreTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The defaults are a date and replay name the reader accepts, so a test names only what it cares
// about.
ScoreEntry entry(const char* name, int32_t score, const char* date = "2026-12-23T21:30:00Z", const char* replay = "a.replay")
{
    return ScoreEntry { name, score, 2, date, replay };
}

std::vector<int32_t> scores(const ScoreTable& table)
{
    std::vector<int32_t> made;
    for (const ScoreEntry& e : table.entries())
        made.push_back(e.score);
    return made;
}

// Returns void because ASSERT_TRUE needs it; a failed open ends this helper, not the calling test.
// The bytes are flushed when the file object is destroyed on return.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}

TEST(ScoreTable, KeepsTheTenBestBestFirstAndTheEarlierOfTwoEqualScoresHigher)
{
    ScoreTable table;
    // Zero is refused even though the table is empty and has room.
    EXPECT_FALSE(table.admits(0));
    for (int32_t score : { 500, 100, 900, 300, 700, 200, 1000, 400, 800, 600 })
        EXPECT_TRUE(table.add(entry("p", score)));
    EXPECT_EQ(scores(table), (std::vector<int32_t> { 1000, 900, 800, 700, 600, 500, 400, 300, 200, 100 }));
    // The table is full with 100 as its lowest score, and an equal score does not displace an
    // earlier one.
    EXPECT_FALSE(table.admits(100));
    EXPECT_TRUE(table.admits(101));
    EXPECT_FALSE(table.add(entry("late", 100, "2026-12-24T00:00:00Z")));
    // Goes in below the earlier 500 and pushes out the 100, so the two stand at indexes 5 and 6
    // and the last score is now 200.
    EXPECT_TRUE(table.add(entry("later", 500, "2026-12-24T00:00:00Z")));
    EXPECT_EQ(table.entries().size(), 10u);
    EXPECT_EQ(table.entries()[5].name, "p");
    EXPECT_EQ(table.entries()[6].name, "later");
    EXPECT_EQ(table.entries().back().score, 200);

    // The written text must read back to the same entries, the order of equal scores included.
    ScoreTable::ReadResult again = ScoreTable::read(table.text());
    ASSERT_TRUE(std::holds_alternative<ScoreTable>(again)) << std::get<std::string>(again);
    EXPECT_EQ(std::get<ScoreTable>(again).entries(), table.entries());
}

TEST(ScoreTable, RefusesWhatIsNotAWholeTable)
{
    const std::string head = "rockfield-scores 1\n";
    const std::string good = "900\t3\t2026-12-23T21:30:00Z\tx.replay\tAda\n";
    struct Row {
        const char* name;
        std::string text;
    };
    // The rows are mostly one step away from a valid table, so that a single rule refuses them.
    // The binary row gives its length, 19 bytes of header line and 3 more, because a plain literal
    // would end at the zero byte. The huge score does not fit 32 bits.
    const Row rows[] = {
        { "empty", "" },
        { "cut in a line", head + "900\t3\t2026-12-23T2" },
        { "foreign", "[General]\nvolume=3\n" },
        { "newer", "rockfield-scores 2\n" },
        { "binary", std::string("rockfield-scores 1\n\0\xff\x01", 22) },
        { "a field short", head + "900\t3\t2026-12-23T21:30:00Z\tAda\n" },
        { "no score", head + "-5\t3\t2026-12-23T21:30:00Z\tx.replay\tAda\n" },
        { "huge score", head + "99999999999\t3\t2026-12-23T21:30:00Z\tx.replay\tAda\n" },
        { "no date", head + "900\t3\tyesterday\tx.replay\tAda\n" },
        { "a replay elsewhere", head + "900\t3\t2026-12-23T21:30:00Z\t../../.bashrc.replay\tAda\n" },
        { "a hidden replay", head + "900\t3\t2026-12-23T21:30:00Z\t.x.replay\tAda\n" },
        { "no name", head + "900\t3\t2026-12-23T21:30:00Z\tx.replay\t\n" },
        { "a name with a control byte", head + "900\t3\t2026-12-23T21:30:00Z\tx.replay\tA\x1b[2Jda\n" },
        { "out of order", head + "100\t3\t2026-12-23T21:30:00Z\tx.replay\tAda\n" + good },
        { "eleven", head + [&] { std::string s; for (int i = 0; i < 11; ++i) s += good; return s; }() },
        { "far too long", head + std::string(70000, '#') + "\n" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(std::holds_alternative<std::string>(ScoreTable::read(row.text)));
    }
    // The header line alone is a valid, empty table.
    EXPECT_TRUE(std::holds_alternative<ScoreTable>(ScoreTable::read(head)));
    // Equal scores are in order, "-" is accepted in the replay field, and a name may hold a space
    // because fields are split by tabs.
    EXPECT_TRUE(std::holds_alternative<ScoreTable>(ScoreTable::read(head + good + "900\t1\t2026-12-24T00:00:00Z\t-\tBo b\n")));
}

TEST(ScoreTable, CleansATypedName)
{
    EXPECT_EQ(ScoreTable::cleanName("  Ada  "), "Ada");
    EXPECT_EQ(ScoreTable::cleanName("A\tb\nc"), "A b c");
    // Bytes that can never occur in UTF-8 are dropped, while the two-byte letter is kept.
    EXPECT_EQ(ScoreTable::cleanName("\xff\xfe" "Zoë"), "Zoë");
    EXPECT_EQ(ScoreTable::cleanName(std::string(100, 'x')), std::string(40, 'x'));
    // The first two bytes of a three-byte character: a cut sequence is removed whole.
    EXPECT_EQ(ScoreTable::cleanName("\xe2\x82"), "");
    // Nothing but blanks gives an empty name, which the reader would refuse in a table.
    EXPECT_EQ(ScoreTable::cleanName(" \t "), "");
}

// Two copies of the game, each with the table as it first read it, both keep their games.
TEST(ScoreStore, TwoCopiesBothKeepTheirEntries)
{
    QTemporaryDir folder;
    ScoreStore first(folder.path());
    ScoreStore second(folder.path());
    EXPECT_TRUE(first.load().entries().empty());
    EXPECT_TRUE(second.load().entries().empty());
    std::string error;
    ASSERT_TRUE(first.add(entry("one", 300), error)) << error;
    // The second store last read an empty table, so it must take in the file's present entries
    // before writing, or the 300 would be lost.
    ASSERT_TRUE(second.add(entry("two", 500), error)) << error;
    ASSERT_TRUE(first.add(entry("three", 100), error)) << error;
    EXPECT_EQ(scores(first.load()), (std::vector<int32_t> { 500, 300, 100 }));
    // A new store has nothing in memory, so this shows the entries really are on disk.
    EXPECT_EQ(scores(ScoreStore(folder.path()).load()), (std::vector<int32_t> { 500, 300, 100 }));
    // A lock file left behind could hold up later changes.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("scores.lock")));

    first.setLastName("Ada Lovelace");
    // The name is set through one store and read through the other, so it too has to go through
    // the folder.
    EXPECT_EQ(second.lastName(), "Ada Lovelace");
}

// A file that is no table keeps its bytes under a new name, and the table starts again.
TEST(ScoreStore, SetsABadFileAsideAndNeverWritesOverIt)
{
    QTemporaryDir folder;
    ScoreStore store(folder.path());
    // The first entry is complete and only the last line is cut, yet no entry is salvaged: the
    // whole file is set aside.
    const QByteArray foreign = "rockfield-scores 1\n900\t3\t2026-12-23T21:30:00Z\tx.replay\tAda\n900\t3\tcut";
    write(store.tablePath(), foreign);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(store.load().entries().empty());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("rockfield: the high-score table "), std::string::npos) << said;
    EXPECT_NE(said.find("it was set aside as scores.txt.bad-"), std::string::npos) << said;
    // One newline means the player gets a single line of complaint.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    QStringList aside = QDir(folder.path()).entryList({ "scores.txt.bad-*" });
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder.filePath(aside.front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Compared byte for byte, so the file must be moved or copied without being rewritten as a
    // table.
    EXPECT_EQ(kept.readAll(), foreign);

    std::string error;
    ASSERT_TRUE(store.add(entry("new", 50), error)) << error;
    EXPECT_EQ(scores(store.load()), (std::vector<int32_t> { 50 }));
    // A second bad file in the same second gets a name of its own.
    write(store.tablePath(), "not a table\n");
    // Capturing again keeps the expected complaint out of the test's output; the result is fetched
    // below only to end the capture.
    testing::internal::CaptureStderr();
    store.load();
    testing::internal::GetCapturedStderr();
    // Had the second file reused the first one's name, only one would be left and the earlier
    // bytes lost.
    EXPECT_EQ(QDir(folder.path()).entryList({ "scores.txt.bad-*" }).size(), 2);
}

TEST(ScoreStore, AFolderThatCannotBeWrittenKeepsNothingAndSaysWhy)
{
    QTemporaryDir folder;
    // A plain file stands where a parent folder is needed, so making the folder fails whatever
    // rights the test runs with.
    QString blocked = folder.filePath("file");
    write(blocked, "x");
    ScoreStore store(blocked + "/Rockfield");
    // The constructor reports the failure through problem() and leaves the store usable: adding
    // then fails with a reason, and loading gives an empty table.
    ASSERT_TRUE(store.problem());
    EXPECT_NE(store.problem()->find("cannot make the folder"), std::string::npos);
    std::string error;
    EXPECT_FALSE(store.add(entry("a", 10), error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(store.load().entries().empty());
}

// A save killed before its end leaves its half-written copy; the next change clears it, and
// a table set aside stays.
TEST(ScoreStore, ClearsWhatAKilledSaveLeftBehind)
{
    QTemporaryDir folder;
    ScoreStore store(folder.path());
    // The six characters after the name have the form of the temporary copy QSaveFile writes
    // before renaming it. Cleaning up must tell this from the "bad-" name below, though both begin
    // with "scores.txt.".
    write(folder.filePath("scores.txt.Ab3xYz"), "rockfield-scores 1\n90");
    write(folder.filePath("scores.txt.bad-20261223-213000"), "kept");
    std::string error;
    ASSERT_TRUE(store.add(entry("a", 10), error)) << error;
    // Comparing the full list, which QDir sorts by name, also shows that no lock file or new
    // temporary copy remains.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), (QStringList { "scores.txt", "scores.txt.bad-20261223-213000" }));
}
