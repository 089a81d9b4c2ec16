/*
 * Tests the settings from the file up to the menu and the dialog that change them. Most tests make
 * a Preferences on a path in a temporary folder, change something, and make a second one on the
 * same path to see what really reached the file. StderrCapture stands round the steps whose
 * messages matter, because a file that cannot be read or saved must cost the player one line and
 * not the game. The file write is also tried on its own with little or no room on the disk, and
 * with a link or a pipe in the file's place.
 */
#include "Platform/Audio/MixerSoundOutput.h"
#include "Shell/Settings/Preferences.h"
#include "Shell/Settings/PreferencesDialog.h"
#include "tests/support/SmallDisk.h"
#include "Shell/Settings/SoundMenu.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QSlider>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Action = KeyBindings::Action;

// What the program writes on stderr while the object lives.
class StderrCapture {
public:
    StderrCapture()
    {
        // Text already buffered must go out to the real stderr before the descriptor is swapped,
        // or it would land in the captured file.
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = dup(STDERR_FILENO);
        // The swap is made on the descriptor and not on the stream, so output that does not pass
        // through stdio is caught too.
        dup2(fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        // Needed for a test that leaves early on a failed ASSERT, without calling lines(); after
        // lines() it does nothing.
        restore();
        std::fclose(m_file);
    }
    std::vector<std::string> lines()
    {
        // The capture ends here, at the first call: what is written later, such as the report of a
        // failed expectation, goes to the real stderr again.
        restore();
        std::rewind(m_file);
        std::vector<std::string> lines;
        char buffer[1024];
        // fgets takes at most 1023 characters at a time, so a longer line would come back in
        // pieces and count as more than one.
        while (std::fgets(buffer, sizeof buffer, m_file))
            lines.emplace_back(buffer);
        return lines;
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        // Flushed while the descriptor still leads to the temporary file, so that the last
        // buffered text is captured as well.
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        // Marks the descriptor as given back, so that a second call does not close it again.
        m_saved = -1;
    }
    std::FILE* m_file;
    int m_saved;
};

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A file that is missing or cannot be opened gives the same empty result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class PreferencesFile : public testing::Test {
protected:
    // The rockfield folder does not exist when a test begins, so saving the first setting has to
    // make it.
    QString path() const { return m_folder.filePath(QStringLiteral("rockfield/rockfield.conf")); }
    QTemporaryDir m_folder;
};

TEST_F(PreferencesFile, NoFileGivesTheDefaultsQuietlyAndWritesNothing)
{
    StderrCapture stderrLines;
    Preferences preferences(path());
    EXPECT_EQ(preferences.volume(), Preferences::fullVolume);
    EXPECT_FALSE(preferences.muted());
    EXPECT_FALSE(preferences.pauseWhenInactive());
    EXPECT_EQ(preferences.keys(), KeyBindings());
    // Nothing goes to any board unless the player names one.
    EXPECT_FALSE(preferences.shareScores());
    EXPECT_TRUE(preferences.boardAddress().isEmpty());
    EXPECT_FALSE(Preferences::boardChoiceIn(path()).share);
    preferences.setWindowGeometry("somewhere");
    EXPECT_TRUE(stderrLines.lines().empty());
}

TEST_F(PreferencesFile, EverySettingIsKeptAcrossARestart)
{
    // These keys differ from the defaults by one, A for Fire, so finding them again cannot come
    // from a file that was ignored.
    KeyBindings keys;
    std::string refusal;
    ASSERT_TRUE(keys.bind(Action::Fire, 1, Qt::Key_A, refusal));
    {
        Preferences preferences(path());
        preferences.setVolume(35);
        preferences.setMuted(true);
        preferences.setPauseWhenInactive(true);
        preferences.setKeys(keys);
        preferences.setFullScreen(true);
        preferences.setPixelExact(true);
        EXPECT_TRUE(preferences.effects()) << "shown unless the player turned them off";
        preferences.setEffects(false);
        preferences.setWindowGeometry("a window's place");
        preferences.setShareScores(true);
        // The blanks at both ends are deliberate: the address is expected back without them, from
        // the file and from the object.
        preferences.setBoardAddress(QStringLiteral(" club.example:8787 "));
        // Whoever sends scores reads the choice from the file as soon as it is made.
        Preferences::BoardChoice choice = Preferences::boardChoiceIn(path());
        EXPECT_TRUE(choice.share);
        EXPECT_EQ(choice.address, QStringLiteral("club.example:8787"));
    }
    StderrCapture stderrLines;
    Preferences again(path());
    EXPECT_EQ(again.volume(), 35);
    EXPECT_TRUE(again.muted());
    EXPECT_TRUE(again.pauseWhenInactive());
    EXPECT_EQ(again.keys(), keys);
    EXPECT_TRUE(again.fullScreen());
    EXPECT_TRUE(again.pixelExact());
    EXPECT_FALSE(again.effects());
    EXPECT_EQ(again.windowGeometry(), QByteArray("a window's place"));
    EXPECT_TRUE(again.shareScores());
    EXPECT_EQ(again.boardAddress(), QStringLiteral("club.example:8787"));
    EXPECT_TRUE(stderrLines.lines().empty());
    // Nothing of the writing is left beside the file.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("rockfield.conf") });
}

// A file the game cannot use: defaults for what is wrong, one line, and the file as it was
// until the player changes a setting; the window's place alone does not count.
TEST_F(PreferencesFile, ASpoiltFileGivesDefaultsOneLineAndIsKeptUntilTheNextChoice)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        int volume; // as read
        const char* says;
    };
    // One bad value does not spoil its neighbours: with muted=perhaps the volume of 40 still
    // counts. The file that is far too large also says 40 but is refused whole, so 100 is expected
    // there. fire=Left clashes with TurnLeft, which has Left by default although the file does not
    // name it.
    const Case cases[] = {
        { "not an INI file", QByteArray("\x00\xff\xfe[[[=\n\x01", 9) + QByteArray(300, '\xc3'), 100, "rockfield.conf" },
        { "a volume out of range", "[sound]\nvolume=250\nmuted=true\n", 100, "sound/volume" },
        { "a flag that is neither", "[sound]\nvolume=40\nmuted=perhaps\n", 40, "sound/muted" },
        { "one key for two actions", "[keys]\nfire=Left\n", 100, "keys/fire" },
        { "a key that is none", "[keys]\nthrust=\"Up, Qwerty\"\n", 100, "keys/thrust" },
        { "a board flag that is neither", "[board]\nshare=yes\naddress=a:1\n", 100, "board/share" },
        { "far too large", "[sound]\nvolume=40\n" + QByteArray(100000, ';'), 100, "bytes" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(path(), c.bytes);
        StderrCapture stderrLines;
        Preferences preferences(path());
        // This must not touch the file, whose bytes are compared below, but it must not be lost
        // either: "moved" is expected in the file after the next real change.
        preferences.setWindowGeometry("moved");
        std::vector<std::string> lines = stderrLines.lines();
        ASSERT_EQ(lines.size(), 1u);
        // rfind with position 0 can match only at the very start, so this checks the prefix of the
        // line.
        EXPECT_EQ(lines[0].rfind("rockfield: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("default"), std::string::npos) << lines[0];
        EXPECT_EQ(preferences.volume(), c.volume);
        EXPECT_EQ(preferences.keys(), KeyBindings());
        EXPECT_EQ(contents(path()), c.bytes);

        // The first real choice replaces the spoilt file with a good one: a new object reads 60
        // from it and has no problem to tell. The next case then writes its own bytes over it.
        preferences.setVolume(60);
        Preferences again(path());
        EXPECT_EQ(again.volume(), 60);
        EXPECT_EQ(again.windowGeometry(), QByteArray("moved"));
        EXPECT_TRUE(again.problem().empty()) << again.problem();
    }
}

TEST_F(PreferencesFile, AnUnreadableFileGivesDefaultsAndOneLineAndNeverHoldsTheGameUp)
{
    // Unreadable even to root: a folder where the file should be, a pipe nobody writes to
    // (opened, it would wait for ever), a file that cannot be opened.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    const QString pipe = path() + QStringLiteral(".pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString unreadable = path() + QStringLiteral(".unreadable");
    write(unreadable, "[sound]\nvolume=40\n");
    QFile::setPermissions(unreadable, QFileDevice::Permissions());
    std::vector<QString> paths { m_folder.path(), pipe };
    // Root can open a file whatever its permissions say, so for root this path would be read
    // without a complaint.
    if (geteuid() != 0)
        paths.push_back(unreadable);
    for (const QString& where : paths) {
        SCOPED_TRACE(where.toStdString());
        StderrCapture stderrLines;
        Preferences preferences(where);
        std::vector<std::string> lines = stderrLines.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("cannot read the settings file"), std::string::npos) << lines[0];
        EXPECT_EQ(preferences.volume(), Preferences::fullVolume);
    }
}

TEST_F(PreferencesFile, AnUnwritableFolderIsSaidOnceAndTheGameGoesOn)
{
    // A plain file where the settings folder should be: nothing can be made in it.
    write(m_folder.filePath(QStringLiteral("rockfield")), "in the way");
    StderrCapture stderrLines;
    Preferences preferences(path());
    // Two changes mean two attempts to save, yet a single line is expected. The value still holds
    // for this run, as the volume of 10 below shows.
    preferences.setVolume(10);
    preferences.setMuted(true);
    std::vector<std::string> lines = stderrLines.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cannot save the settings to " + path().toStdString()), std::string::npos) << lines[0];
    EXPECT_EQ(preferences.volume(), 10);
    EXPECT_EQ(contents(m_folder.filePath(QStringLiteral("rockfield"))), QByteArray("in the way"));
}

// A disk short of room: full (a tiny tmpfs, filled), a page left on it, or a file size limit
// on the process. Whatever the write says is so: the new settings whole, or the old file as
// it was and the reason.
TEST(SettingsFileWrite, ATightDiskKeepsTheOldFileOrTheNewOneWhole)
{
    struct Row {
        const char* name;
        long leave; // bytes left on the tmpfs; below zero, a file size limit instead
        bool refuses;
    };
    for (const Row& row : { Row { "full", 0, true }, Row { "a page left", 4096, false }, Row { "a size limit", -1, true } }) {
        SCOPED_TRACE(row.name);
        QTemporaryDir scratch;
        QString folder = scratch.path();
        std::unique_ptr<SmallDisk> disk;
        // Only the rows that name an amount of room need the small disk; the size limit works in
        // the ordinary temporary folder.
        if (row.leave >= 0) {
            std::string why;
            disk = SmallDisk::make(64, why);
            // Where no tmpfs can be made the row is skipped with a note and does not fail.
            if (!disk) {
                std::printf("no tmpfs here: %s\n", why.c_str());
                continue;
            }
            folder = disk->path();
        }
        SettingsFile file(folder + QStringLiteral("/rockfield/rockfield.conf"));
        std::string problem;
        // Written while there is still room: this is the old file that a refused write has to
        // leave as it is.
        ASSERT_TRUE(file.write({ { QStringLiteral("sound/volume"), 35 }, { QStringLiteral("keys/fire"), QStringLiteral("Space") } }, problem)) << problem;
        const QByteArray before = contents(file.path());
        bool written = false;
        {
            // An optional, so that the limit is made only where there is no small disk, and is
            // destroyed with this block, before the file is read back.
            std::optional<FileSizeLimit> limit;
            if (disk)
                ASSERT_TRUE(disk->fill(row.leave));
            else
                limit.emplace(1);
            written = file.write({ { QStringLiteral("sound/volume"), 60 }, { QStringLiteral("keys/fire"), QStringLiteral("Return") } }, problem);
        }
        // The row with a page left may go either way, so it is not held to a result; the checks
        // after this follow what write returned.
        if (row.refuses)
            EXPECT_FALSE(written);
        if (!written) {
            EXPECT_NE(problem.find("cannot save the settings to " + file.path().toStdString()), std::string::npos) << problem;
            EXPECT_EQ(contents(file.path()), before);
        }
        SettingsFile::Values values;
        ASSERT_TRUE(file.read(values, problem)) << problem;
        // Volume and key must come from the same write: 60 with Return or 35 with Space, never one
        // of each.
        EXPECT_EQ(values[QStringLiteral("sound/volume")].toInt(), written ? 60 : 35);
        EXPECT_EQ(values[QStringLiteral("keys/fire")].toString(), written ? QStringLiteral("Return") : QStringLiteral("Space"));
        // A write that failed halfway must not leave a second file beside the settings, hidden
        // ones included.
        EXPECT_EQ(QDir(QFileInfo(file.path()).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("rockfield.conf") });
    }
}

// A link where the settings file should be is the player's: it stays a link, and what it
// leads to is not written; what is no regular file is never written into.
TEST_F(PreferencesFile, ALinkOrAPipeInPlaceOfTheFileIsNeverWrittenThrough)
{
    const QString victim = m_folder.filePath(QStringLiteral("victim"));
    // The link's target holds valid settings with a volume of 40, so a save of 10 that followed
    // the link would show in its bytes.
    write(victim, "[sound]\nvolume=40\n");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    for (bool pipe : { false, true }) {
        SCOPED_TRACE(pipe ? "a pipe" : "a link");
        // On the second round this takes away the link itself, not the file it leads to, and makes
        // room for the pipe.
        QFile::remove(path());
        const QByteArray where = QFile::encodeName(path());
        // mkfifo and symlink both return 0 on success, so one check serves for either.
        ASSERT_EQ(pipe ? mkfifo(where.constData(), 0600) : symlink(QFile::encodeName(victim).constData(), where.constData()), 0);
        StderrCapture stderrLines;
        Preferences preferences(path());
        preferences.setVolume(10);
        std::vector<std::string> lines = stderrLines.lines();
        // There may be more than one line, since a pipe is also refused when it is read; the
        // failed save comes last.
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("cannot save the settings to " + path().toStdString()), std::string::npos) << lines.back();
        struct stat info {};
        // lstat looks at the link itself, where stat would follow it and report the regular file
        // behind it.
        ASSERT_EQ(lstat(where.constData(), &info), 0);
        EXPECT_TRUE(pipe ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode));
        EXPECT_EQ(contents(victim), QByteArray("[sound]\nvolume=40\n"));
    }
}

TEST_F(PreferencesFile, TheSoundMenuAppliesAndKeepsMuteAndVolumeAtOnce)
{
    Preferences preferences(path());
    MixerSoundOutput speakers; // no device needed: it keeps what it is told
    QMenuBar menuBar;
    SoundMenu menu(&menuBar, &preferences, &speakers);

    menu.muteAction()->trigger();
    EXPECT_TRUE(speakers.isMuted());
    menu.volumeSlider()->setValue(50);
    // The slider's 50 does not reach the output as 0.5: it becomes 0.25, which is 0.5 times 0.5.
    EXPECT_FLOAT_EQ(speakers.volume(), 0.25f);
    // One step softer takes 50 to 40, and the slider has to follow although it was not the one
    // moved.
    menuBar.findChild<QAction*>(QStringLiteral("actionSofter"))->trigger();
    EXPECT_EQ(preferences.volume(), 40);
    EXPECT_EQ(menu.volumeSlider()->value(), 40);
    menu.muteAction()->trigger();
    EXPECT_FALSE(speakers.isMuted());

    // Read while the first object still lives, so the values must have been saved when they were
    // chosen and not when it is destroyed.
    Preferences again(path());
    EXPECT_EQ(again.volume(), 40);
    EXPECT_FALSE(again.muted());
}

TEST_F(PreferencesFile, ThePreferencesDialogRebindsAKeyAndRefusesAConflictWithAMessage)
{
    Preferences preferences(path());
    PreferencesDialog dialog(&preferences);
    // The event goes straight to the widget, so the dialog need not be shown or have the focus.
    auto press = [](QWidget* widget, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &down);
    };

    // Slots count from 0, so this is Fire's second key, which is empty by default.
    KeySlot* secondFire = dialog.slot(Action::Fire, 1);
    secondFire->click();
    ASSERT_TRUE(secondFire->isListening());
    press(secondFire, Qt::Key_A);
    EXPECT_EQ(preferences.keys().keys(Action::Fire), (std::vector<int> { Qt::Key_Space, Qt::Key_A }));
    EXPECT_EQ(secondFire->text(), QStringLiteral("A"));

    // A has just become Fire's, so Thrust must refuse it, and the slot must show its old key
    // again.
    KeySlot* firstThrust = dialog.slot(Action::Thrust, 0);
    firstThrust->click();
    press(firstThrust, Qt::Key_A);
    EXPECT_EQ(preferences.keys().keys(Action::Thrust), (std::vector<int> { Qt::Key_Up }));
    EXPECT_EQ(firstThrust->text(), QStringLiteral("Up"));
    EXPECT_TRUE(dialog.message()->text().contains(QStringLiteral("A is already the key for Fire"))) << dialog.message()->text().toStdString();

    // Delete leaves the slot empty; the choice is kept for the next run.
    secondFire->click();
    press(secondFire, Qt::Key_Delete);
    // Without A, Fire is back to Space alone, so the whole set equals the defaults again.
    EXPECT_EQ(preferences.keys(), KeyBindings());
    Preferences again(path());
    EXPECT_EQ(again.keys(), KeyBindings());
}

}
