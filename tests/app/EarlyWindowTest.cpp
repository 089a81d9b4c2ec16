/*
 * Checks that a main window put on screen before its interface file is loaded ends up just like
 * one shown only after loading. The tests take the real MainWindow.ui, alter its text, and run
 * each variant through MainInterface both ways, comparing snapshots of the window's size and
 * visible widgets. The last test drives EarlyWindow directly, with files it has to refuse without
 * leaving a window up.
 */
#include "Platform/Object.h"
#include "Platform/Interface/EarlyWindow.h"
#include "Platform/Image.h"
#include "Platform/Interface/MainInterface.h"
#include "Platform/Timer.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray realInterface()
{
    QFile file(QStringLiteral(ROCKFIELD_RESOURCE_DIR "/MainWindow.ui"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Fails when the text to replace is missing; otherwise a reworded MainWindow.ui would leave the
// contents as they were and the test would try the wrong file. Every occurrence is replaced, in a
// copy of the caller's array.
QByteArray changed(QByteArray contents, const QByteArray& from, const QByteArray& to)
{
    EXPECT_TRUE(contents.contains(from)) << from.constData();
    return contents.replace(from, to);
}

// The window as the player sees it: its size, and every widget in it that shows.
struct Seen {
    QSize size;
    QStringList shown;
    // The list is compared in order, so the widgets must also stand in the same order in the
    // window's tree.
    bool operator==(const Seen&) const = default;
};

// Lets GoogleTest print both snapshots when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << seen.size.width() << "x" << seen.size.height() << " " << seen.shown.join(QLatin1Char(' ')).toStdString();
}

Seen seenIn(QWidget* window)
{
    Seen seen { window->size(), {} };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // isVisible is true only if every ancestor up to the window shows too, so a snapshot of a
        // hidden window lists nothing.
        if (widget->isVisible())
            seen.shown.append(widget->metaObject()->className() + QLatin1Char(':') + widget->objectName());
    }
    return seen;
}

bool anyWindowShown()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            return true;
    }
    return false;
}

class EarlyWindowTest : public testing::Test {
protected:
    ~EarlyWindowTest() override
    {
        // A destructor's body runs before the members are destroyed, so the images and pooled
        // objects go while m_runLoop still exists.
        Image::forgetNamedImages();
        AutoreleasePool::drain();
    }

    std::string write(const QByteArray& contents)
    {
        // Each call overwrites the same file. It is closed, and so flushed, when this function
        // returns, before the loader opens it.
        QString path = m_folder.filePath(QStringLiteral("MainWindow.ui"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        return path.toStdString();
    }

    // Loads the file, shown early or not, adds a line to the panel as a feature does, and shows it.
    Seen loadAndShow(const QByteArray& contents, bool early, const std::function<void(QMainWindow*)>& place = nullptr)
    {
        MainInterface interface;
        // Has to come before load, which then finds a window already up. The place function is
        // used only on this path.
        if (early)
            interface.showEarly(place);
        std::string error;
        EXPECT_TRUE(interface.load(write(contents), error)) << error;
        // The failure is already recorded above; this keeps the lines below from using a null
        // window.
        if (!interface.window())
            return {};
        // After load, the early window is still up and the other one still waits for show().
        EXPECT_EQ(interface.window()->isVisible(), early);
        auto* line = new QLabel(QStringLiteral("Best 12345"));
        line->setObjectName(QStringLiteral("addedLine"));
        // The layout hands the label to the panel as its child, so it is deleted with the window.
        // In the early run it joins a window already on screen, and must be visible by the time
        // the snapshot is taken.
        interface.window()->findChild<QWidget*>(QStringLiteral("panel"))->layout()->addWidget(line);
        interface.show();
        return seenIn(interface.window());
    }

    ManualRunLoop m_runLoop;
    QTemporaryDir m_folder;
};

// A window shown before it is made ends up as one shown at the end: the same size, the same
// widgets showing, a feature's own among them.
TEST_F(EarlyWindowTest, WindowShownEarlyEndsUpAsOneShownAtTheEnd)
{
    const QByteArray file = realInterface();
    // Puts a geometry property straight after the title's. The match includes the line break and
    // the indent, so it depends on the file's layout.
    const QByteArray sized = changed(file, "<string>Rockfield</string>\n  </property>",
        "<string>Rockfield</string>\n  </property>\n  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>1200</width><height>800</height></rect></property>");
    const QByteArray small = changed(sized, "<width>1200</width><height>800</height>", "<width>300</width><height>200</height>");
    for (const auto& [what, contents] : { std::pair { "the game's file", file }, std::pair { "a file that sizes its window", sized }, std::pair { "a file that sizes it too small", small } }) {
        Seen atTheEnd = loadAndShow(contents, false);
        Seen early = loadAndShow(contents, true);
        EXPECT_EQ(early, atTheEnd) << what;
        EXPECT_TRUE(early.shown.contains(QStringLiteral("QLabel:addedLine"))) << what;
        EXPECT_TRUE(early.shown.contains(QStringLiteral("QMenuBar:menuBar"))) << what;
    }
    // Equal sizes above would also come out if both ways ignored the geometry, so the size itself
    // is checked once.
    EXPECT_EQ(loadAndShow(sized, true).size, QSize(1200, 800));
}

// Where the player left the window, it stays, never smaller than it can be laid out.
TEST_F(EarlyWindowTest, PlacedWindowKeepsItsPlace)
{
    // With no place given, the window takes the size that serves below as its least: 1000 by 700
    // is kept, while 300 by 200 grows to this.
    Seen least = loadAndShow(realInterface(), false);
    Seen placed = loadAndShow(realInterface(), true, [](QMainWindow* window) { window->resize(1000, 700); });
    EXPECT_EQ(placed.size, QSize(1000, 700));
    Seen squeezed = loadAndShow(realInterface(), true, [](QMainWindow* window) { window->resize(300, 200); });
    EXPECT_EQ(squeezed.size, least.size);
}

// A file that the loader refuses never shows a window, not even for a moment.
TEST_F(EarlyWindowTest, FilesThatWouldBeRefusedShowNothing)
{
    const QByteArray file = realInterface();
    struct Case {
        const char* what;
        QByteArray contents;
    };
    // Each entry spoils the good file in one way. For two game views, the score label is turned
    // into a second GameViewHost beside the real one; the cut file keeps only the first half of
    // its bytes.
    const Case cases[] = {
        { "a window of another class", changed(file, "class=\"QMainWindow\"", "class=\"QDialog\"") },
        { "a plain widget for a window", changed(file, "class=\"QMainWindow\"", "class=\"QWidget\"") },
        { "no game view", changed(file, "class=\"GameViewHost\"", "class=\"QWidget\"") },
        { "two game views", changed(file, "class=\"QLabel\" name=\"scoreLabel\"", "class=\"GameViewHost\" name=\"scoreLabel\"") },
        { "a plugin's class", changed(file, "class=\"QLabel\" name=\"scoreLabel\"", "class=\"QQuickWidget\" name=\"scoreLabel\"") },
        { "a layout it does not make", changed(file, "class=\"QVBoxLayout\"", "class=\"QGridLayout\"") },
        { "cut short", file.left(file.size() / 2) },
    };
    for (const Case& c : cases) {
        EarlyWindow early;
        EXPECT_FALSE(early.show(c.contents, nullptr)) << c.what;
        // Looks at every top-level widget of the application, so a window left up behind a false
        // return is caught too.
        EXPECT_FALSE(anyWindowShown()) << c.what;
    }
    // The unaltered file is accepted, which shows that the refusals above come from the changes
    // made. ASSERT stops the test here on failure, since the window taken next is used at once.
    EarlyWindow early;
    ASSERT_TRUE(early.show(file, nullptr));
    // Ownership passes to the test, and the window must stay visible through the handover.
    std::unique_ptr<QMainWindow> window = early.take();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Rockfield"));
    EXPECT_EQ(window->objectName(), QStringLiteral("MainWindow"));
}

}
