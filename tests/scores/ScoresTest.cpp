#include "Records/ScoreStore.h"
#include "Records/ScoreTable.h"
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

QByteArray bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Processes this test started, ended whatever becomes of it.
struct Children {
    std::vector<pid_t> pids;
    ~Children()
    {
        for (pid_t pid : pids) {
            if (pid <= 0)
                continue;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Its exit status, once it has ended; -1 when it did not end by itself.
    int wait(size_t index)
    {
        int status = 0;
        pid_t pid = pids[index];
        pids[index] = -1;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }
};

const QByteArray oneEntry = "rockfield-scores 1\n900\t3\t2026-12-23T21:30:00Z\tx.replay\tAda\n";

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
    ASSERT_TRUE(second.add(entry("two", 500), error)) << error;
    ASSERT_TRUE(first.add(entry("three", 100), error)) << error;
    EXPECT_EQ(scores(first.load()), (std::vector<int32_t> { 500, 300, 100 }));
    EXPECT_EQ(scores(ScoreStore(folder.path()).load()), (std::vector<int32_t> { 500, 300, 100 }));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("scores.lock")));

    ASSERT_TRUE(first.setLastName("Ada Lovelace", error)) << error;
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

// A save killed before its end leaves its half-written copy; the next change clears it. The
// player's own files beside the table, however named, and a table set aside stay.
TEST(ScoreStore, ClearsWhatAKilledSaveLeftBehindAndNothingElse)
{
    QTemporaryDir folder;
    ScoreStore store(folder.path());
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    write(folder.filePath(QStringLiteral(".scores.txt.saving-%1-Ab3xYz").arg(gone)), "rockfield-scores 1\n90");
    const QStringList kept { "scores.txt.Ab3xYz", "scores.txt.backup", "scores.txt.2025-1", "scores.txt.bad-20261223-213000",
        // A save under way in a copy that is still running.
        ".scores.txt.saving-1-Cd4eFg" };
    for (const QString& name : kept)
        write(folder.filePath(name), "the player's");
    std::string error;
    ASSERT_TRUE(store.add(entry("a", 10), error)) << error;
    QStringList expected = kept;
    expected << "scores.txt";
    expected.sort();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

// A disk short of room: full (a tiny tmpfs, filled), a page left on it, or a file size limit
// on the process. Whatever the save says is so: the new table whole, or the old one as it was
// and the reason.
struct TightDisk {
    const char* name;
    long leave; // bytes left on the tmpfs; below zero, a file size limit instead
    bool refuses; // no table fits
};

class ATightDisk : public testing::TestWithParam<TightDisk> {};

TEST_P(ATightDisk, KeepsTheOldTableAndLastNameOrTheNewOnesWhole)
{
    const TightDisk& disk = GetParam();
    QTemporaryDir scratch;
    QString folder = scratch.filePath("rockfield");
    std::unique_ptr<SmallDisk> tmpfs;
    if (disk.leave >= 0) {
        std::string why;
        tmpfs = SmallDisk::make(64, why);
        if (!tmpfs)
            GTEST_SKIP() << why;
        folder = tmpfs->path() + "/rockfield";
    }
    ScoreStore store(folder);
    std::string error;
    for (int32_t score : { 300, 200, 100 })
        ASSERT_TRUE(store.add(entry("old", score), error)) << error;
    ASSERT_TRUE(store.setLastName("Ada", error)) << error;
    const QByteArray table = bytes(store.tablePath());
    bool added = false;
    bool named = false;
    std::string nameError;
    {
        std::optional<FileSizeLimit> limit;
        if (tmpfs)
            ASSERT_TRUE(tmpfs->fill(disk.leave));
        else
            limit.emplace(1);
        added = store.add(entry("new", 500), error);
        named = store.setLastName("Bo", nameError);
    }
    if (disk.refuses) {
        EXPECT_FALSE(added);
        EXPECT_FALSE(named);
        EXPECT_NE(error.find(tmpfs ? "No space left on device" : "File too large"), std::string::npos) << error;
    }
    if (added) {
        EXPECT_EQ(scores(store.load()), (std::vector<int32_t> { 500, 300, 200, 100 }));
    } else {
        EXPECT_NE(error.find("cannot write " + store.tablePath().toStdString()), std::string::npos) << error;
        EXPECT_EQ(bytes(store.tablePath()), table);
    }
    EXPECT_EQ(store.lastName(), named ? "Bo" : "Ada") << nameError;
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList { "last-name", "scores.txt" }));
}

INSTANTIATE_TEST_SUITE_P(Scores, ATightDisk,
    testing::Values(TightDisk { "Full", 0, true }, TightDisk { "APageLeft", 4096, false }, TightDisk { "SizeLimit", -1, true }),
    [](const testing::TestParamInfo<TightDisk>& info) { return std::string(info.param.name); });

// The table can be read, only not written: it is shown, and new scores are said not to be kept.
// A spoilt table there cannot be set aside: what it names is unknown, never an empty table.
TEST(ScoreStore, AReadOnlyFolderShowsItsTableAndKeepsNothingNew)
{
    QTemporaryDir scratch;
    QString top = scratch.path();
    // Permissions do not hold root back: a disk mounted read-only does.
    std::unique_ptr<SmallDisk> disk;
    if (geteuid() == 0) {
        std::string why;
        disk = SmallDisk::make(256, why);
        if (!disk)
            GTEST_SKIP() << why;
        top = disk->path();
    }
    ScoreStore store(top + "/rockfield");
    ScoreStore spoilt(top + "/spoilt");
    std::string error;
    for (int32_t score : { 300, 200 })
        ASSERT_TRUE(store.add(entry("old", score), error)) << error;
    ASSERT_TRUE(store.setLastName("Ada", error)) << error;
    ASSERT_FALSE(spoilt.problem());
    write(spoilt.tablePath(), "rockfield-scores 1\n900\tcut");
    const QByteArray table = bytes(store.tablePath());
    if (disk) {
        ASSERT_TRUE(disk->makeReadOnly());
    } else {
        ASSERT_EQ(chmod(QFile::encodeName(top + "/rockfield").constData(), 0555), 0);
        ASSERT_EQ(chmod(QFile::encodeName(top + "/spoilt").constData(), 0555), 0);
    }

    EXPECT_EQ(scores(store.load()), (std::vector<int32_t> { 300, 200 }));
    EXPECT_EQ(store.lastName(), "Ada");
    ASSERT_TRUE(store.problem());
    EXPECT_NE(store.problem()->find("cannot write in"), std::string::npos);
    EXPECT_FALSE(store.add(entry("new", 500), error));
    EXPECT_EQ(bytes(store.tablePath()), table);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(spoilt.read());
    EXPECT_FALSE(spoilt.read());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << said;
    if (!disk) {
        chmod(QFile::encodeName(top + "/rockfield").constData(), 0755);
        chmod(QFile::encodeName(top + "/spoilt").constData(), 0755);
    }
}

// Every file the game writes beside the table: a link in its place, or what is no regular
// file, is the player's and stays as it is, and so does what a link leads to.
TEST(ScoreStore, NeverWritesThroughALinkOrIntoWhatIsNoFile)
{
    struct Row {
        const char* name;
        const char* file;
        bool pipe;
    };
    const Row rows[] = {
        { "the table a link", "scores.txt", false },
        { "the last name a link", "last-name", false },
        { "the lock a link", "scores.lock", false },
        { "the last name a pipe", "last-name", true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir scratch;
        ASSERT_TRUE(QDir(scratch.path()).mkdir("rockfield"));
        ScoreStore store(scratch.filePath("rockfield"));
        const QString victim = scratch.filePath("victim");
        write(victim, oneEntry);
        const QByteArray in = QFile::encodeName(scratch.filePath(QStringLiteral("rockfield/") + row.file));
        ASSERT_EQ(row.pipe ? mkfifo(in.constData(), 0600) : symlink(QFile::encodeName(victim).constData(), in.constData()), 0);
        std::string error;
        bool lastName = std::string_view(row.file) == "last-name";
        EXPECT_FALSE(lastName ? store.setLastName("Bo", error) : store.add(entry("Bo", 50), error));
        EXPECT_NE(error.find(row.pipe ? "not a regular file" : std::string_view(row.file) == "scores.lock" ? "Too many levels of symbolic links" : "a link"),
            std::string::npos) << error;
        // A pipe is never opened: nothing waits for a writer that never comes.
        if (row.pipe)
            EXPECT_EQ(store.lastName(), "");
        struct stat info {};
        ASSERT_EQ(lstat(in.constData(), &info), 0);
        EXPECT_TRUE(row.pipe ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode));
        EXPECT_EQ(bytes(victim), oneEntry);
    }
}

// A copy killed while it changed the table leaves scores.lock behind, empty or naming a
// process that is gone: the next change takes it at once.
TEST(ScoreStore, ALockFileLeftByAKilledCopyIsTakenAtOnce)
{
    for (const QByteArray& left : { QByteArray(), QByteArray("2147483646\nrockfield\nsomewhere\n") }) {
        SCOPED_TRACE(left.toStdString());
        QTemporaryDir folder;
        write(folder.filePath("scores.lock"), left);
        ScoreStore store(folder.path());
        std::string error;
        EXPECT_EQ(store.tryAdd(entry("a", 10), error), ScoreStore::Added::Yes) << error;
        EXPECT_EQ(scores(store.load()), (std::vector<int32_t> { 10 }));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("scores.lock")));
    }
}

// While another copy changes the table, this one never waits: a change is refused for now,
// the table is read as it stands, and a spoilt one is not known (it may name any replay).
TEST(ScoreStore, ALockHeldByAnotherCopyIsNeverWaitedFor)
{
    QTemporaryDir folder;
    ScoreStore store(folder.path());
    std::string error;
    ASSERT_TRUE(store.add(entry("a", 300), error)) << error;
    const QByteArray lockPath = QFile::encodeName(folder.filePath("scores.lock"));
    int other = open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);

    EXPECT_EQ(store.tryAdd(entry("b", 200), error), ScoreStore::Added::Busy);
    EXPECT_FALSE(store.add(entry("b", 200), error, std::chrono::milliseconds(20)));
    EXPECT_NE(error.find("stayed locked"), std::string::npos) << error;
    std::optional<ScoreTable> table = store.read();
    ASSERT_TRUE(table);
    EXPECT_EQ(scores(*table), (std::vector<int32_t> { 300 }));
    write(store.tablePath(), "rockfield-scores 1\n900\tcut");
    EXPECT_FALSE(store.read());
    EXPECT_TRUE(QDir(folder.path()).entryList({ "scores.txt.bad-*" }).isEmpty());

    // The other copy is done: it removes the file, then lets go.
    unlink(lockPath.constData());
    close(other);
    testing::internal::CaptureStderr();
    EXPECT_EQ(store.tryAdd(entry("b", 200), error), ScoreStore::Added::Yes) << error;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(scores(store.load()), (std::vector<int32_t> { 200 }));
    EXPECT_EQ(QDir(folder.path()).entryList({ "scores.txt.bad-*" }).size(), 1);
}

// Ten copies of the game saving at the same moment, a few times over: every entry is kept.
TEST(ScoreStore, TenWritersStartedTogetherAllKeepTheirEntries)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir folder;
        int gate[2];
        ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
        Children writers;
        for (int score = 1; score <= 10; ++score) {
            pid_t pid = fork();
            if (pid == 0) {
                dup2(gate[0], STDIN_FILENO);
                const std::string number = std::to_string(score);
                execl(SCORE_WRITER, "score-writer", "--add", QFile::encodeName(folder.path()).constData(), number.c_str(), nullptr);
                _exit(127);
            }
            ASSERT_GT(pid, 0);
            writers.pids.push_back(pid);
        }
        close(gate[0]);
        // Its end opens the gate for all at once.
        close(gate[1]);
        for (size_t i = 0; i < writers.pids.size(); ++i)
            EXPECT_EQ(writers.wait(i), 0);
        EXPECT_EQ(scores(ScoreStore(folder.path()).load()), (std::vector<int32_t> { 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 }));
    }
}

// However the data folder's path is spelt, a spoilt table is set aside in that folder.
TEST(ScoreStore, SetsSpoiltTablesAsideInTheirOwnFolder)
{
    QTemporaryDir scratch;
    const QString folder = scratch.filePath("home~user/rock~field");
    ASSERT_TRUE(QDir().mkpath(folder));
    ScoreStore store(folder);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        write(store.tablePath(), "not a table " + QByteArray::number(i) + "\n");
        EXPECT_TRUE(store.load().entries().empty());
    }
    testing::internal::GetCapturedStderr();
    QStringList aside = QDir(folder).entryList({ "scores.txt.bad-*" }, QDir::Files, QDir::Name);
    ASSERT_EQ(aside.size(), 3) << aside.join(' ').toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bytes(folder + "/" + aside[i]).back(), '\n');
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList { "home~user" }));
    EXPECT_EQ(QDir(scratch.filePath("home~user")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList { "rock~field" }));
}
