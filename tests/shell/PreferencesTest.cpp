#include "MixerSoundOutput.h"
#include "Preferences.h"
#include "PreferencesDialog.h"
#include "SoundMenu.h"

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
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = dup(STDERR_FILENO);
        dup2(fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        restore();
        std::fclose(m_file);
    }
    std::vector<std::string> lines()
    {
        restore();
        std::rewind(m_file);
        std::vector<std::string> lines;
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, m_file))
            lines.emplace_back(buffer);
        return lines;
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file;
    int m_saved;
};

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class PreferencesFile : public testing::Test {
protected:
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
    preferences.setWindowGeometry("somewhere");
    EXPECT_TRUE(stderrLines.lines().empty());
}

TEST_F(PreferencesFile, EverySettingIsKeptAcrossARestart)
{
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
    const Case cases[] = {
        { "not an INI file", QByteArray("\x00\xff\xfe[[[=\n\x01", 9) + QByteArray(300, '\xc3'), 100, "rockfield.conf" },
        { "a volume out of range", "[sound]\nvolume=250\nmuted=true\n", 100, "sound/volume" },
        { "a flag that is neither", "[sound]\nvolume=40\nmuted=perhaps\n", 40, "sound/muted" },
        { "one key for two actions", "[keys]\nfire=Left\n", 100, "keys/fire" },
        { "a key that is none", "[keys]\nthrust=\"Up, Qwerty\"\n", 100, "keys/thrust" },
        { "far too large", "[sound]\nvolume=40\n" + QByteArray(100000, ';'), 100, "bytes" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(path(), c.bytes);
        StderrCapture stderrLines;
        Preferences preferences(path());
        preferences.setWindowGeometry("moved");
        std::vector<std::string> lines = stderrLines.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("rockfield: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("default"), std::string::npos) << lines[0];
        EXPECT_EQ(preferences.volume(), c.volume);
        EXPECT_EQ(preferences.keys(), KeyBindings());
        EXPECT_EQ(contents(path()), c.bytes);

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
    preferences.setVolume(10);
    preferences.setMuted(true);
    std::vector<std::string> lines = stderrLines.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cannot save the settings to " + path().toStdString()), std::string::npos) << lines[0];
    EXPECT_EQ(preferences.volume(), 10);
    EXPECT_EQ(contents(m_folder.filePath(QStringLiteral("rockfield"))), QByteArray("in the way"));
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
    EXPECT_FLOAT_EQ(speakers.volume(), 0.25f);
    menuBar.findChild<QAction*>(QStringLiteral("actionSofter"))->trigger();
    EXPECT_EQ(preferences.volume(), 40);
    EXPECT_EQ(menu.volumeSlider()->value(), 40);
    menu.muteAction()->trigger();
    EXPECT_FALSE(speakers.isMuted());

    Preferences again(path());
    EXPECT_EQ(again.volume(), 40);
    EXPECT_FALSE(again.muted());
}

TEST_F(PreferencesFile, ThePreferencesDialogRebindsAKeyAndRefusesAConflictWithAMessage)
{
    Preferences preferences(path());
    PreferencesDialog dialog(&preferences);
    auto press = [](QWidget* widget, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &down);
    };

    KeySlot* secondFire = dialog.slot(Action::Fire, 1);
    secondFire->click();
    ASSERT_TRUE(secondFire->isListening());
    press(secondFire, Qt::Key_A);
    EXPECT_EQ(preferences.keys().keys(Action::Fire), (std::vector<int> { Qt::Key_Space, Qt::Key_A }));
    EXPECT_EQ(secondFire->text(), QStringLiteral("A"));

    KeySlot* firstThrust = dialog.slot(Action::Thrust, 0);
    firstThrust->click();
    press(firstThrust, Qt::Key_A);
    EXPECT_EQ(preferences.keys().keys(Action::Thrust), (std::vector<int> { Qt::Key_Up }));
    EXPECT_EQ(firstThrust->text(), QStringLiteral("Up"));
    EXPECT_TRUE(dialog.message()->text().contains(QStringLiteral("A is already the key for Fire"))) << dialog.message()->text().toStdString();

    // Delete leaves the slot empty; the choice is kept for the next run.
    secondFire->click();
    press(secondFire, Qt::Key_Delete);
    EXPECT_EQ(preferences.keys(), KeyBindings());
    Preferences again(path());
    EXPECT_EQ(again.keys(), KeyBindings());
}

}
