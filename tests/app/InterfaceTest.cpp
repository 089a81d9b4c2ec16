/*
 * Loads the main window from its interface file and checks what comes of it: the game view, its
 * displays and commands, keyboard, painting, size limits and refusals. Tests that need a changed
 * file replace text in the real one, write the result to a temporary folder and load it from
 * there. Where the view's side matters, a recording view stands in for the game and keeps the key
 * events and commands that reach it. The fixture counts live objects around each test, so a test
 * also fails when its interface leaves objects behind.
 */
#include "Platform/Field/GameViewHost.h"
#include "Platform/Graphics.h"
#include "Platform/Interface/MainInterface.h"
#include "Platform/Timer.h"
#include "Platform/ViewClass.h"
#include "Source/ZDGameView.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A top view that keeps what reaches it and paints one red bar in its bottom left corner.
class RecordingView : public View {
public:
    // Holds keys and commands in one list in the order they came, so a test compares the whole
    // sequence and an extra or missing event shows.
    std::vector<std::string> events;

    // The number written is the view's own key code, not Qt's: Qt::Key_Left arrives as 123.
    void keyDown(const KeyEvent& event) override { events.push_back("down " + std::to_string(event.keyCode())); }
    void keyUp(const KeyEvent& event) override { events.push_back("up " + std::to_string(event.keyCode())); }
    // Without this the view could not become first responder when the host gains the focus, and
    // the key tests would record nothing.
    bool acceptsFirstResponder() override { return true; }
    bool connectOutlet(const std::string& name, NumberDisplay* display) override
    {
        // A false answer tells the caller that the outlet is unknown. The two known outlets get
        // different values, so a test can see from the labels that the displays were not swapped.
        if (name != "scoreDisplay" && name != "livesDisplay")
            return false;
        display->setIntValue(name == "scoreDisplay" ? 1234 : 7);
        return true;
    }
    bool respondsToAction(const std::string& action) const override { return action == "newGame:" || action == "pauseGame:"; }
    bool performAction(const std::string& action, Object*) override
    {
        // Unknown names are turned away by the same list that respondsToAction() answers from, so
        // the two cannot disagree. Asking leaves no trace in events; performing does.
        if (!respondsToAction(action))
            return false;
        events.push_back(action);
        return true;
    }
    void drawRect(const Rect&) override
    {
        // The bar is given in view coordinates, with y up, and its sides differ, so a picture
        // painted upside down or with its axes swapped can be told from a correct one.
        GraphicsContext::current()->painter().fillRect(QRectF(0, 0, 20, 10), Qt::red);
    }
};

// The constant exists for its initialiser, which registers the class before the tests run. A file
// can then name RecordingView as its view class.
const bool registered = ViewClass::registerClass("RecordingView", [] { return new RecordingView; });

QString realInterfaceFile()
{
    return QStringLiteral(ROCKFIELD_RESOURCE_DIR "/MainWindow.ui");
}

// A failed open is reported but does not stop the test: the result is then empty, and
// writeVariant() goes on to report that its texts are not found.
QByteArray realInterface()
{
    QFile file(realInterfaceFile());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Owns what one test needs and checks its clean-up. Members are destroyed in reverse order, so the
// run loop and the folder outlive the interface that uses them. A test may load several times, but
// just the last interface is kept.
class InterfaceTest : public testing::Test {
protected:
    InterfaceTest()
        : m_objectsBefore(Object::liveObjects())
    {
    }
    ~InterfaceTest() override
    {
        // The switch is static, so if it were left on, views in later tests could not be made
        // either.
        View::setInitialisationsFail(false);
        // The interface goes first, while the run loop still stands. Named images and the
        // autorelease pool are emptied after it and before the count; objects that they still held
        // would otherwise be counted as left behind.
        m_interface.reset();
        Image::forgetNamedImages();
        AutoreleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), m_objectsBefore) << "objects left behind";
    }

    // The real interface file with its text changed.
    std::string writeVariant(const std::vector<std::pair<QByteArray, QByteArray>>& changes, const char* name = "MainWindow.ui")
    {
        QByteArray contents = realInterface();
        for (const auto& [from, to] : changes) {
            // A text that is no longer in the real file must fail loudly. Otherwise the variant
            // would equal the real file and the test would prove nothing.
            EXPECT_TRUE(contents.contains(from)) << from.constData();
            // Every occurrence is replaced, and each change works on the result of the ones
            // before, so the order of the pairs can matter.
            contents.replace(from, to);
        }
        return writeFile(contents, name);
    }

    std::string writeFile(const QByteArray& contents, const char* name = "MainWindow.ui")
    {
        QString path = m_folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        // A second file of the same name overwrites the first. Tests that write several files
        // before loading them therefore give each its own name.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        // The file is closed, and so flushed, when it goes out of scope on return; the caller can
        // load the path at once.
        return path.toStdString();
    }

    bool load(const std::string& path)
    {
        // The new interface is built before the old one is destroyed. Pointers to the old window,
        // host or view dangle after this line, so tests fetch them again after each load.
        m_interface = std::make_unique<MainInterface>();
        // Cleared so that a message found afterwards belongs to this load and not to the one
        // before.
        m_error.clear();
        return m_interface->load(path, m_error);
    }

    // The interface with a recording view in place of the game.
    RecordingView* loadRecording()
    {
        std::string path = writeVariant({ { "<string>ZDGameView</string>", "<string>RecordingView</string>" } });
        EXPECT_TRUE(load(path)) << m_error;
        // Null when the host holds a view of another class, which is why callers assert the result
        // before they use it.
        return dynamic_cast<RecordingView*>(m_interface->gameViewHost()->view());
    }

    void send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        // The event is handed straight to the host and handled before sendEvent() returns, whether
        // or not the widget has the real focus. The window need not be shown for it.
        QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
        QCoreApplication::sendEvent(m_interface->gameViewHost(), &event);
    }

    template<typename T>
    T* child(const char* name) const
    {
        // Searches the whole tree below the window. The result is null both for an unknown name
        // and for a widget of another type.
        return m_interface->window()->findChild<T*>(QString::fromLatin1(name));
    }

    // Declared first so that it is set before the other members are built.
    int64_t m_objectsBefore;
    // Time moves when a test calls advanceBy(), so timers do not depend on the clock.
    ManualRunLoop m_runLoop;
    QTemporaryDir m_folder;
    std::unique_ptr<MainInterface> m_interface;
    std::string m_error;
};

TEST_F(InterfaceTest, RealFileMakesTheGameViewAndTiesItsDisplaysAndCommands)
{
    ASSERT_TRUE(load(realInterfaceFile().toStdString())) << m_error;
    EXPECT_EQ(m_interface->window()->windowTitle(), QStringLiteral("Rockfield"));
    GameViewHost* host = m_interface->gameViewHost();
    // The field is never shown smaller than its own size; larger, its drawing is scaled.
    EXPECT_EQ(host->minimumSize(), QSize(640, 480));
    EXPECT_EQ(host->focusPolicy(), Qt::StrongFocus);
    auto* game = dynamic_cast<ZDGameView*>(host->view());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->frame(), Rect(0, 0, 640, 480));
    // Compares pointers: the view must show the very image that is kept under this name, not an
    // equal copy.
    EXPECT_EQ(game->image(), Image::imageNamed("IntroScreen.tiff"));
    // Asking which commands the view knows left the game where it was.
    EXPECT_EQ(game->lives(), 0);
    // No timer may run before the first command, or the game would already be going behind the
    // intro picture.
    EXPECT_EQ(m_runLoop.timerCount(), 0u);

    auto* newGame = child<QAction>("actionNewGame");
    auto* pause = child<QAction>("actionPause");
    auto* quit = child<QAction>("actionQuit");
    ASSERT_TRUE(newGame && pause && quit);
    EXPECT_EQ(newGame->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(pause->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    for (const char* name : { "newGameButton", "pauseButton" }) {
        auto* button = child<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << name;
    }

    // The menu item is triggered first and the button clicked later, so both ways into the same
    // command are covered, as they are for pausing.
    newGame->trigger();
    EXPECT_EQ(game->lives(), 3);
    EXPECT_EQ(child<QLabel>("scoreDisplay")->text(), QStringLiteral("0"));
    EXPECT_EQ(child<QLabel>("livesDisplay")->text(), QStringLiteral("3"));
    EXPECT_NE(game->updateTimer(), nullptr);
    pause->trigger();
    EXPECT_EQ(game->updateTimer(), nullptr);
    // The second pause, this time by the button, starts the timer again: one command both stops
    // and resumes.
    child<QAbstractButton>("pauseButton")->click();
    EXPECT_NE(game->updateTimer(), nullptr);
    // Lets the game run for a while so that the next New Game interrupts one under way. The single
    // timer counted at the end shows that the old one was replaced, not joined by another.
    m_runLoop.advanceBy(30'000'000 * 10);
    child<QAbstractButton>("newGameButton")->click();
    EXPECT_EQ(game->numRoids(), 0);
    EXPECT_EQ(m_runLoop.timerCount(), 1u);
}

TEST_F(InterfaceTest, CommandButtonsNeverTakeTheKeyboardEvenWhenTheFileLetsThem)
{
    // The replacement changes each occurrence of the focus setting, so neither button keeps
    // NoFocus from the file. The value found after loading must come from the loading code. A
    // button that took the focus on a click would draw the keys away from the field.
    std::string path = writeVariant({ { "<enum>Qt::NoFocus</enum>", "<enum>Qt::StrongFocus</enum>" } });
    ASSERT_TRUE(load(path)) << m_error;
    for (const char* name : { "newGameButton", "pauseButton" }) {
        auto* button = child<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << name;
    }
}

TEST_F(InterfaceTest, FilesThatCannotBeUsedAreRefusedWithTheReason)
{
    struct Case {
        const char* what;
        std::string path;
        const char* reason;
    };
    // All the files are written before the first is loaded, hence a name for each. Most changes
    // touch one thing in an otherwise good file, so the reason in the message can be tied to that
    // change. A line break in a class name must come back as \x0a, since the message has to stay
    // on one line.
    const Case cases[] = {
        { "empty", writeFile("", "empty.ui"), "is not a valid interface file" },
        { "cut short", writeFile(realInterface().left(900), "short.ui"), "is not a valid interface file" },
        { "not XML", writeFile("\x89PNG\r\n\x1a\n binary", "binary.ui"), "is not a valid interface file" },
        { "no game view", writeVariant({ { "class=\"GameViewHost\"", "class=\"QWidget\"" } }, "noview.ui"), "there is no game view" },
        { "unknown class", writeVariant({ { "<string>ZDGameView</string>", "<string>NoSuchView</string>" } }, "class.ui"), "no view class named \"NoSuchView\"" },
        { "class across lines", writeVariant({ { "<string>ZDGameView</string>", "<string>ZDGame\nView</string>" } }, "lines.ui"), "no view class named \"ZDGame\\x0aView\"" },
        { "unknown layout", writeVariant({ { "class=\"QHBoxLayout\"", "class=\"QZigzagLayout\"" } }, "layout.ui"), "no layout class named \"QZigzagLayout\"" },
        { "plugin class", writeVariant({ { "class=\"QLabel\" name=\"scoreLabel\"", "class=\"QQuickWidget\" name=\"scoreLabel\"" } }, "quick.ui"), "no widget class named \"QQuickWidget\"" },
        { "file browser", writeVariant({ { "class=\"QLabel\" name=\"scoreLabel\"", "class=\"QTextBrowser\" name=\"scoreLabel\"" } }, "browser.ui"), "no widget class named \"QTextBrowser\"" },
        { "window of another class", writeVariant({ { "class=\"QMainWindow\"", "class=\"QDialog\"" } }, "dialog.ui"), "no widget class named \"QDialog\"" },
        { "layout the window does not use", writeVariant({ { "class=\"QVBoxLayout\"", "class=\"QGridLayout\"" } }, "grid.ui"), "no layout class named \"QGridLayout\"" },
        { "no class", writeVariant({ { "name=\"viewClass\"", "name=\"viewKind\"" } }, "noclass.ui"), "names no view class" },
        { "unknown outlet", writeVariant({ { "<string>livesDisplay</string>", "<string>highScore</string>" } }, "outlet.ui"), "no outlet named \"highScore\"" },
        { "outlet on a button", writeVariant({ { "<string>New Game</string>", "<string>New Game</string></property><property name=\"outlet\" stdset=\"0\"><string>scoreDisplay</string>" } }, "button.ui"), "is on a QPushButton, which cannot show a number" },
        { "unknown command", writeVariant({ { "<string>pauseGame:</string>", "<string>fire:</string>" } }, "action.ui"), "no command named \"fire:\"" },
        { "missing", m_folder.filePath("none.ui").toStdString(), "cannot open the interface file" },
    };
    // A message has to give the reason, name the file and fit on one line, so that it can be
    // printed as it is. The reason is searched for as a part, which leaves the wording around it
    // free.
    for (const Case& c : cases) {
        EXPECT_FALSE(load(c.path)) << c.what;
        EXPECT_NE(m_error.find(c.reason), std::string::npos) << c.what << ": " << m_error;
        EXPECT_NE(m_error.find(c.path), std::string::npos) << c.what << ": " << m_error;
        EXPECT_EQ(m_error.find('\n'), std::string::npos) << c.what << ": " << m_error;
    }
}

// A Qt Designer plugin is code: none is opened, even for a file that asks for one.
TEST_F(InterfaceTest, NoDesignerPluginIsOpened)
{
    std::string path = writeVariant({ { "class=\"QLabel\" name=\"scoreLabel\"", "class=\"QQuickWidget\" name=\"scoreLabel\"" } });
    EXPECT_FALSE(load(path));
    // A good load follows the refused one, so neither path may map a plugin. The check below
    // covers the whole process, including what earlier tests left loaded.
    ASSERT_TRUE(load(realInterfaceFile().toStdString())) << m_error;
    // On Linux this lists each file mapped into the process, shared libraries among them.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("/designer/")) << "a plugin of Qt Designer's is mapped";
}

TEST_F(InterfaceTest, ViewThatCannotBeMadeIsNamed)
{
    // Makes view initialisation fail although the class is known, which must give another message
    // than an unknown class does. The fixture's destructor turns it off again.
    View::setInitialisationsFail(true);
    EXPECT_FALSE(load(realInterfaceFile().toStdString()));
    EXPECT_NE(m_error.find("the view of class \"ZDGameView\" could not be made"), std::string::npos) << m_error;
}

// Lines said on another thread (a picture decoding ahead) while the file is read are not the
// file's: each one goes on to the handler that was there before, or to stderr in the moment
// before that handler is known, and none is lost or shown as the file's.
std::atomic<int> s_decodingLinesHandedOn = 0;

void countDecodingLines(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // Other messages are dropped here without a count. The test looks for strays on stderr, not in
    // this handler.
    if (message == QLatin1String("decoding ahead"))
        ++s_decodingLinesHandedOn;
}

TEST_F(InterfaceTest, WhatAnotherThreadSaysWhileTheFileIsReadGoesOnToTheHandlerBefore)
{
    const std::string path = realInterfaceFile().toStdString();
    s_decodingLinesHandedOn = 0;
    // Installed before the loads, so that it is the handler which the loading code finds and has
    // to hand other threads' lines on to.
    QtMessageHandler saved = qInstallMessageHandler(countDecodingLines);
    testing::internal::CaptureStderr();
    std::atomic<bool> loading = true;
    // A plain int is enough: the thread alone writes it, and it is read after join().
    int said = 0;
    std::thread decoding([&] {
        while (loading) {
            qWarning("decoding ahead");
            ++said;
            std::this_thread::yield();
        }
    });
    // Ten loads give the two threads many chances to meet at the moments when the handler changes.
    // The loop ends at the first failure but does not assert there: returning with the thread
    // still running would end the process.
    bool loaded = true;
    for (int round = 0; round < 10 && loaded; ++round)
        loaded = load(path);
    // The thread has to stop before the capture ends and the old handler returns. A line said
    // after either would be missing from the counts.
    loading = false;
    decoding.join();
    std::string printed = testing::internal::GetCapturedStderr();
    qInstallMessageHandler(saved);
    ASSERT_TRUE(loaded) << m_error;

    int onStderr = 0;
    std::vector<std::string> others;
    std::istringstream lines(printed);
    // Sorts the captured lines: the decoding thread's own are counted, anything else is kept as a
    // stray. The cast to void gives both branches one type.
    for (std::string line; std::getline(lines, line);)
        line == "decoding ahead" ? void(++onStderr) : others.push_back(line);
    // The streamed part is evaluated on failure alone, so front() is not called on an empty list.
    EXPECT_TRUE(others.empty()) << others.size() << " other lines printed while the file was read, such as " << others.front();
    // Without this the sum below would also hold as 0 = 0, had the thread never spoken.
    EXPECT_GT(said, 0);
    // Each line must turn up exactly once. If 100 were said and 2 fell in the moment before the
    // handler was known, 98 have to be counted by it.
    EXPECT_EQ(s_decodingLinesHandedOn + onStderr, said);
}

TEST_F(InterfaceTest, ViewTakesTheKeyboardWithTheFocus)
{
    RecordingView* view = loadRecording();
    ASSERT_NE(view, nullptr);
    GameViewHost* host = m_interface->gameViewHost();
    // Loading alone does not make the view first responder; the focus event below does.
    EXPECT_EQ(host->window().firstResponder(), nullptr);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(host, &focusIn);
    EXPECT_EQ(host->window().firstResponder(), view);
    // Each outlet was handed a display that shows on its widget.
    EXPECT_EQ(child<QLabel>("scoreDisplay")->text(), QStringLiteral("1234"));
    EXPECT_EQ(child<QLabel>("livesDisplay")->text(), QStringLiteral("7"));
}

TEST_F(InterfaceTest, KeysReachTheViewWithRepeatsAsKeyDownsAndShortcutsLeftAlone)
{
    RecordingView* view = loadRecording();
    ASSERT_NE(view, nullptr);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(m_interface->gameViewHost(), &focusIn);

    // Ten events go in and seven come out. The release marked as a repeat is dropped, while the
    // repeated press counts as another key down. Control+N gives nothing in either direction, as
    // it belongs to the menu.
    send(QEvent::KeyPress, Qt::Key_Left);
    send(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, true);
    send(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, true);
    send(QEvent::KeyRelease, Qt::Key_Left);
    send(QEvent::KeyPress, Qt::Key_Space);
    send(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
    send(QEvent::KeyRelease, Qt::Key_N, Qt::ControlModifier);
    // The space bar comes up while Control is down: it still comes up.
    send(QEvent::KeyRelease, Qt::Key_Space, Qt::ControlModifier);
    // X has no code of its own here: both its press and its release arrive as 65535.
    send(QEvent::KeyPress, Qt::Key_X);
    send(QEvent::KeyRelease, Qt::Key_X);
    EXPECT_EQ(view->events, (std::vector<std::string> { "down 123", "down 123", "up 123", "down 49", "up 49", "down 65535", "up 65535" }));
}

TEST_F(InterfaceTest, LosingTheFocusOrTheWindowLetsHeldKeysUp)
{
    RecordingView* view = loadRecording();
    ASSERT_NE(view, nullptr);
    GameViewHost* host = m_interface->gameViewHost();
    QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(host, &focusIn);

    // Two keys are held when the focus goes, and both come up, in the order they went down. The
    // real release of Up that follows must not give a second key up.
    send(QEvent::KeyPress, Qt::Key_Up);
    send(QEvent::KeyPress, Qt::Key_Right);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(host, &focusOut);
    send(QEvent::KeyRelease, Qt::Key_Up);
    // After the focus is lost a key press still reaches the view, so the window's deactivation has
    // a held key to let up. The second deactivation finds none and adds nothing.
    send(QEvent::KeyPress, Qt::Key_Space);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(host, &deactivate);
    QCoreApplication::sendEvent(host, &deactivate);
    EXPECT_EQ(view->events, (std::vector<std::string> { "down 126", "down 124", "up 126", "up 124", "down 49", "up 49" }));
}

TEST_F(InterfaceTest, CommandsOfMenuItemsAndButtonsReachTheView)
{
    RecordingView* view = loadRecording();
    ASSERT_NE(view, nullptr);
    // No focus event is sent in this test: commands reach the view without its being first
    // responder.
    child<QAction>("actionNewGame")->trigger();
    child<QAbstractButton>("pauseButton")->click();
    child<QAbstractButton>("newGameButton")->click();
    EXPECT_EQ(view->events, (std::vector<std::string> { "newGame:", "pauseGame:", "newGame:" }));
}

TEST_F(InterfaceTest, FieldIsPaintedUprightOverBlack)
{
    ASSERT_NE(loadRecording(), nullptr);
    // grab() renders the host into a pixmap without the window being shown.
    QImage picture = m_interface->gameViewHost()->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(640, 480));
    // y is up in the view: its bar lies along the widget's bottom edge.
    EXPECT_EQ(picture.pixelColor(5, 475), QColor(Qt::red));
    // The bar is 20 by 10 points at the view's origin, so it fills columns 0 to 19 and rows 470 to
    // 479. This is its top right pixel; the next two points lie one pixel to the right of the bar
    // and one above it.
    EXPECT_EQ(picture.pixelColor(19, 470), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(20, 475), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(5, 469), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::black));
}

// An interface file written to do harm: each is refused with one line naming it, before
// Qt's loader opens a file, follows a connection or recurses past its stack.
TEST_F(InterfaceTest, HostileFilesAreRefusedInOneLine)
{
    // Opening a FIFO for reading waits until somebody writes to it. A loader that opened this one
    // would hang the test instead of passing unnoticed.
    std::string fifo = m_folder.filePath("fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Builds a whole connections block to take the place of the file's empty one.
    auto connection = [](const char* sender, const char* signal, const char* receiver, const char* slot) {
        return QByteArray("<connections><connection><sender>") + sender + "</sender><signal>" + signal + "</signal><receiver>" + receiver
            + "</receiver><slot>" + slot + "</slot></connection></connections>";
    };
    // The score label's text, as the file gives it, in place of "Score".
    auto labelText = [](const QByteArray& text) { return std::pair<QByteArray, QByteArray>("<string>Score</string>", "<string>" + text + "</string>"); };
    // Puts the given XML directly inside the score label, before the label's own properties.
    auto onLabel = [](const QByteArray& property) {
        return std::pair<QByteArray, QByteArray>("<widget class=\"QLabel\" name=\"scoreLabel\">", "<widget class=\"QLabel\" name=\"scoreLabel\">" + property);
    };
    // Wraps a game view in the given number of elements. The view is there so that the depth, and
    // not a missing view, is what the file is refused for.
    auto nested = [](const char* open, const char* close, int depth) {
        QByteArray inner = "<widget class=\"GameViewHost\" name=\"gameView\"><property name=\"viewClass\" stdset=\"0\"><string>ZDGameView</string></property></widget>";
        return "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"top\">" + QByteArray(open).repeated(depth) + inner + QByteArray(close).repeated(depth) + "</widget></ui>";
    };
    struct Case {
        std::string what;
        std::string path;
        const char* reason;
    };
    // The same picture is named in several spellings, because each reaches Qt in its own way: \72
    // is the style sheet escape for r, CDATA splits the word url in two, and 3 is the number of
    // Qt::MarkdownText. The rich text cases write &lt; so that the XML holds text and not
    // elements.
    std::vector<Case> cases = {
        { "connection that frees the window", writeVariant({ { "<connections/>", connection("actionNewGame", "triggered()", "MainWindow", "deleteLater()") } }, "free.ui"),
            "no connection from \"actionNewGame\" \"triggered()\" to \"MainWindow\" \"deleteLater()\"" },
        { "connection that recurses", writeVariant({ { "<connections/>", connection("actionNewGame", "triggered()", "actionNewGame", "trigger()") } }, "recurse.ui"), "no connection from" },
        { "connection that hides the window", writeVariant({ { "<connections/>", connection("pauseButton", "clicked()", "MainWindow", "hide()") } }, "hide.ui"), "no connection from" },
        { "script view", writeVariant({ onLabel("<widget class=\"QQuickWidget\" name=\"quick\"><property name=\"source\"><url><string>evil.qml</string></url></property></widget>") }, "qml.ui"),
            "names a file (<url> in the property \"source\")" },
        { "file browser", writeVariant({ { "class=\"QLabel\" name=\"scoreLabel\"", "class=\"QTextBrowser\" name=\"scoreLabel\"" }, labelText("file:///etc/passwd") }, "browse.ui"),
            "no widget class named \"QTextBrowser\"" },
        { "pixmap", writeVariant({ onLabel("<property name=\"pixmap\"><pixmap>" + QByteArray::fromStdString(fifo) + "</pixmap></property>") }, "pixmap.ui"), "names a file (<pixmap>" },
        { "pixmap in capitals", writeVariant({ onLabel("<property name=\"pixmap\"><PixMap>" + QByteArray::fromStdString(fifo) + "</PixMap></property>") }, "capitals.ui"), "names a file (<pixmap>" },
        { "window icon", writeVariant({ { "<string>Rockfield</string>", "<string>Rockfield</string></property><property name=\"windowIcon\"><iconset><normaloff>/dev/zero</normaloff></iconset>" } }, "icon.ui"),
            "names a file (<iconset>" },
        { "textured palette", writeVariant({ onLabel("<property name=\"palette\"><palette><active><colorrole role=\"Window\"><brush brushstyle=\"TexturePattern\"><texture>" + QByteArray::fromStdString(fifo) + "</texture></brush></colorrole></active></palette></property>") }, "texture.ui"),
            "names a file (<texture>" },
        { "included resource", writeVariant({ { "<resources/>", "<resources><include location=\"/dev/zero\"/></resources>" } }, "include.ui"), "names a file (<include>" },
        { "style sheet picture", writeVariant({ onLabel("<property name=\"styleSheet\"><string>QLabel { background-image: url(" + QByteArray::fromStdString(fifo) + "); }</string></property>") }, "style.ui"),
            "the style sheet" },
        { "style sheet picture spelt with escapes", writeVariant({ onLabel("<property name=\"styleSheet\"><string>QLabel { image: u\\72l(/dev/zero); }</string></property>") }, "escape.ui"), "the style sheet" },
        { "style sheet split by CDATA", writeVariant({ onLabel("<property name=\"styleSheet\"><string>QLabel { image: u<![CDATA[rl(/dev/zero)]]>; }</string></property>") }, "cdata.ui"), "the style sheet" },
        { "style sheet setting a size", writeVariant({ onLabel("<property name=\"styleSheet\"><string>QLabel { qproperty-minimumWidth: 100000; }</string></property>") }, "qproperty.ui"), "the style sheet" },
        { "rich text picture", writeVariant({ labelText("&lt;img src=\"" + QByteArray::fromStdString(fifo) + "\"&gt;") }, "img.ui"), "is rich text that can name files" },
        { "rich text picture with a space", writeVariant({ labelText("&lt; IMG SRC=/dev/zero&gt;") }, "img2.ui"), "is rich text that can name files" },
        { "rich text style sheet link", writeVariant({ labelText("&lt;link rel=stylesheet href=/dev/zero&gt;Score") }, "link.ui"), "is rich text that can name files" },
        { "rich text inline picture", writeVariant({ labelText("&lt;span style=\"background-image: url(/dev/zero)\"&gt;Score&lt;/span&gt;") }, "span.ui"), "is rich text that can name files" },
        { "markdown picture", writeVariant({ labelText("![x](/dev/zero)"), onLabel("<property name=\"textFormat\"><enum>Qt::MarkdownText</enum></property>") }, "markdown.ui"), "which can name files" },
        { "markdown by number", writeVariant({ labelText("![x](/dev/zero)"), onLabel("<property name=\"textFormat\"><number>3</number></property>") }, "markdown3.ui"), "which can name files" },
        { "rich text tool tip link", writeVariant({ onLabel("<property name=\"toolTip\"><string>&lt;a href=\"file:///etc/passwd\"&gt;x&lt;/a&gt;</string></property>") }, "tip.ui"), "is rich text that can name files" },
        { "10000 nested layouts", writeFile(nested("<layout class=\"QVBoxLayout\"><item>", "</item></layout>", 10000), "layouts.ui"), "nests elements more than 64 deep" },
        { "30000 nested widgets", writeFile(nested("<widget class=\"QWidget\">", "</widget>", 30000), "widgets.ui"), "nests elements more than 64 deep" },
        { "huge panel", writeVariant({ onLabel("<property name=\"minimumSize\"><size><width>100000</width><height>100000</height></size></property>") }, "huge.ui"),
            "the window would be at least 100" },
        { "interface file one byte too large", writeVariant({ { "<resources/>", "<resources/><!--" + QByteArray((1 << 20) - realInterface().size() - 7 + 1 + 12, 'x') + "-->" } }, "large.ui"), "is larger than the 1 MB it may be" },
        { "interface file is a FIFO", fifo, "is not a regular file" },
        { "interface file is a device", "/dev/zero", "is not a regular file" },
    };
    std::string sparse = writeFile("", "sparse.ui");
    // Extends the file to 107,374,182,400 bytes without writing them, so its size has to be judged
    // before it is read into memory. The cast is needed because 100 << 30 does not fit in a 32-bit
    // int.
    ASSERT_EQ(::truncate(sparse.c_str(), int64_t(100) << 30), 0);
    cases.push_back({ "100 GB sparse interface file", sparse, "is larger than the 1 MB it may be" });
    for (const Case& c : cases) {
        EXPECT_FALSE(load(c.path)) << c.what;
        EXPECT_NE(m_error.find(c.reason), std::string::npos) << c.what << ": " << m_error;
        EXPECT_NE(m_error.find(c.path), std::string::npos) << c.what << ": " << m_error;
        EXPECT_EQ(m_error.find('\n'), std::string::npos) << c.what << ": " << m_error;
    }
}

// Qt's loader takes a property's name from any attribute whose local name is "name", the last
// one given: prefixed, namespaced or spelt with references. However the file words it, a
// label that loads never reads its text as Markdown and its style sheet never names a file.
TEST_F(InterfaceTest, PropertyNamesAreJudgedAsTheLoaderReadsThem)
{
    // Internal entities, which an XML reader expands itself: &tf; and &md; hide whole words, and
    // &u; hides the first letter of url.
    const QByteArray entities = "<!DOCTYPE ui [<!ENTITY tf \"textFormat\"><!ENTITY md \"Qt::MarkdownText\"><!ENTITY u \"u\">]>\n";
    // Points to a DTD that is not in the folder, so its entity cannot be resolved from this file
    // alone.
    const QByteArray outside = "<!DOCTYPE ui SYSTEM \"outside.dtd\">\n";
    const QByteArray markdown = "<enum>Qt::MarkdownText</enum>";
    struct Form {
        const char* what;
        QByteArray attributes; // of the property given to the score label
        QByteArray value;
        QByteArray doctype = {};
        QByteArray labelAttributes = {};
    };
    // Each form offers the score label a text format or a style sheet under an unusual spelling.
    // Which of them load is left open; what a loaded label ends up with is not.
    const std::vector<Form> forms = {
        { "prefixed name after the plain one", R"(name="toolTip" q:name="textFormat" xmlns:q="urn:q")", markdown },
        { "prefixed name before the plain one", R"(q:name="textFormat" name="toolTip" xmlns:q="urn:q")", markdown },
        { "prefixed name alone", R"(q:name="textFormat" xmlns:q="urn:q")", markdown },
        { "name in the xml namespace", R"(name="toolTip" xml:name="textFormat")", markdown },
        { "two prefixes of one namespace", R"(a:name="toolTip" b:name="textFormat" xmlns:a="urn:q" xmlns:b="urn:q")", markdown },
        { "namespace declared on the label", R"(name="toolTip" q:name="textFormat")", markdown, {}, R"( xmlns:q="urn:q")" },
        { "prefix never declared", R"(name="toolTip" p:name="textFormat")", markdown },
        { "name given twice", R"(name="toolTip" name="textFormat")", markdown },
        { "name by a character reference", R"(name="text&#70;ormat")", markdown },
        { "name by an entity", R"(name="&tf;")", markdown, entities },
        { "format by an entity", R"(name="textFormat")", "<enum>&md;</enum>", entities },
        { "format by a prefixed entity name", R"(name="toolTip" q:name="&tf;" xmlns:q="urn:q")", "<enum>&md;</enum>", entities },
        { "format by an entity from outside the file", R"(name="textFormat")", "<enum>Qt::&outside;MarkdownText</enum>", outside },
        { "style sheet by a prefixed name", R"(name="toolTip" q:name="styleSheet" xmlns:q="urn:q")", "<string>QLabel { background-image: url(missing.png); }</string>" },
        { "style sheet by an entity in its text", R"(name="styleSheet")", "<string>QLabel { image: &u;rl(missing.png); }</string>", entities },
    };
    for (const Form& form : forms) {
        // The doctype has to stand before the root element, so it is put in front of the opening
        // ui tag. The other two changes alter the label's text and add the property under test.
        std::vector<std::pair<QByteArray, QByteArray>> changes = {
            // Markdown shown, not a picture read: the check's failure shows without harm.
            { "<string>Score</string>", "<string>**Score**</string>" },
            { "<widget class=\"QLabel\" name=\"scoreLabel\">",
                "<widget class=\"QLabel\" name=\"scoreLabel\"" + form.labelAttributes + "><property " + form.attributes + ">" + form.value + "</property>" },
            { "<ui ", form.doctype + "<ui " },
        };
        std::string path = writeVariant(changes, "form.ui");
        // Refusing the file is as good an outcome as loading it harmlessly, so a refusal is
        // checked just for its one-line message.
        if (!load(path)) {
            EXPECT_EQ(m_error.find('\n'), std::string::npos) << form.what << ": " << m_error;
            continue;
        }
        auto* label = child<QLabel>("scoreLabel");
        ASSERT_NE(label, nullptr) << form.what;
        EXPECT_NE(label->textFormat(), Qt::MarkdownText) << form.what << ": loaded with the label reading Markdown";
        // Looks for rl( and not url(, so that a style sheet whose u came from an entity or was
        // lost on the way is caught too.
        EXPECT_FALSE(label->styleSheet().contains(QStringLiteral("rl("))) << form.what << ": loaded with the style sheet " << label->styleSheet().toStdString();
    }
    // The plain form is still the file's to use.
    ASSERT_TRUE(load(writeVariant({ { "<widget class=\"QLabel\" name=\"scoreLabel\">",
                                        "<widget class=\"QLabel\" name=\"scoreLabel\"><property name=\"textFormat\"><enum>Qt::PlainText</enum></property>" } },
        "plain.ui")))
        << m_error;
    // Guards against a check that refuses the property altogether: an ordinary format must load
    // and take effect.
    EXPECT_EQ(child<QLabel>("scoreLabel")->textFormat(), Qt::PlainText);
}

TEST_F(InterfaceTest, FileOfTheLargestSizeAllowedLoads)
{
    // The comment marks take 4 + 3 = 7 bytes, so the padding fills what the real file and these 7
    // leave of 1,048,576. The limit itself must still be accepted.
    QByteArray padding = "<!--" + QByteArray((1 << 20) - realInterface().size() - 7, 'x') + "-->";
    std::string path = writeVariant({ { "<resources/>", "<resources/>" + padding } });
    // Fails if the sum is off, for instance because the replaced text occurs more than once in the
    // real file.
    ASSERT_EQ(QFileInfo(QString::fromStdString(path)).size(), 1 << 20);
    EXPECT_TRUE(load(path)) << m_error;
}

// Plain rich text and a style sheet without pictures are the file's to choose.
TEST_F(InterfaceTest, PlainRichTextAndStyleSheetsLoad)
{
    // The text is escaped markup with a font weight and no link or picture. Together with the
    // other label's colours it shows that the checks look for what names a file, not for rich text
    // or style sheets as such.
    std::string path = writeVariant({ { "<string>Score</string>", "<string>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=\" font-weight:600;\"&gt;Score&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</string>" },
        { "<widget class=\"QLabel\" name=\"livesLabel\">", "<widget class=\"QLabel\" name=\"livesLabel\"><property name=\"textFormat\"><enum>Qt::RichText</enum></property><property name=\"styleSheet\"><string>QLabel { color: #e0e0e0; background: #202020; }</string></property>" } });
    EXPECT_TRUE(load(path)) << m_error;
}

// The field is the game's 640 by 480 points whatever size the file gives its host; the window
// stays within bounds whatever size the file gives it.
TEST_F(InterfaceTest, FieldIsAlwaysSixHundredFortyByFourHundredEighty)
{
    struct Case {
        const char* what;
        const char* width;
        const char* height;
    };
    for (const Case& c : { Case { "none", "0", "0" }, Case { "one point", "1", "1" }, Case { "larger", "800", "600" }, Case { "huge", "100000", "100000" } }) {
        // Line break and indentation repeat those of the real file, as the replacement below
        // matches them byte for byte.
        QByteArray size = QByteArray("<width>") + c.width + "</width>\n        <height>" + c.height + "</height>";
        std::string path = writeVariant({ { "<width>640</width>\n        <height>480</height>", size } });
        ASSERT_TRUE(load(path)) << c.what << ": " << m_error;
        GameViewHost* host = m_interface->gameViewHost();
        EXPECT_EQ(host->view()->frame(), Rect(0, 0, 640, 480)) << c.what;
        EXPECT_GE(host->minimumWidth(), 640) << c.what;
        EXPECT_GE(host->minimumHeight(), 480) << c.what;
        // The layout gives the host its actual size when the window is shown; until then just the
        // minimum can be judged.
        m_interface->window()->show();
        EXPECT_GE(host->width(), 640) << c.what;
        EXPECT_GE(host->height(), 480) << c.what;
        EXPECT_LE(m_interface->window()->width(), 8192) << c.what;
    }
    // Hidden, disabled or squeezed by what holds it, the field would play unseen.
    const std::pair<const char*, QByteArray> holders[] = {
        { "hidden", "<property name=\"visible\"><bool>false</bool></property>" },
        { "disabled", "<property name=\"enabled\"><bool>false</bool></property>" },
        { "held in one point", "<property name=\"maximumSize\"><size><width>1</width><height>1</height></size></property>" },
    };
    for (const auto& [what, property] : holders) {
        // Each property is tried on the widget that holds the host and on the host itself, which
        // makes six files.
        for (const char* holder : { "<widget class=\"QWidget\" name=\"centralWidget\">", "<widget class=\"GameViewHost\" name=\"gameView\">" }) {
            std::string path = writeVariant({ { holder, holder + property } });
            ASSERT_TRUE(load(path)) << what << ": " << m_error;
            m_interface->window()->show();
            GameViewHost* host = m_interface->gameViewHost();
            EXPECT_TRUE(host->isVisible()) << what << " " << holder;
            EXPECT_TRUE(host->isEnabled()) << what << " " << holder;
            // The visible region is cut off by the widgets around the host. A host of full size
            // inside a holder one point wide would pass a check of width() but fail here.
            EXPECT_GE(host->visibleRegion().boundingRect().width(), 640) << what << " " << holder;
            EXPECT_GE(host->visibleRegion().boundingRect().height(), 480) << what << " " << holder;
        }
    }
    std::string path = writeVariant({ { "<string>Rockfield</string>", "<string>Rockfield</string></property><property name=\"geometry\"><rect><x>0</x><y>0</y><width>100000</width><height>100000</height></rect>" } });
    ASSERT_TRUE(load(path)) << m_error;
    EXPECT_LE(m_interface->window()->width(), 8192);
    // The maximum is checked as well as the present size, so the window cannot be enlarged past
    // the bound later.
    EXPECT_LE(m_interface->window()->maximumWidth(), 8192);
    EXPECT_LE(m_interface->window()->maximumHeight(), 8192);
}

// The field is drawn inside the window, below its menu bar: a turned ship must still land at
// the field's centre, inside its shield ring.
TEST_F(InterfaceTest, ShipIsDrawnAtTheCentreOfTheFieldInsideTheWindow)
{
    ASSERT_TRUE(load(realInterfaceFile().toStdString())) << m_error;
    // Shown first so that the layout has placed the menu bar and the host before their positions
    // are read.
    m_interface->window()->show();
    m_interface->perform("newGame:");
    GameViewHost* host = m_interface->gameViewHost();
    QPoint fieldOrigin = host->mapTo(m_interface->window(), QPoint(0, 0));
    // With the field at the window's very top, a drawing that ignored the offset would still look
    // right, and the test would prove nothing.
    ASSERT_GT(fieldOrigin.y(), 0) << "the field lies below something in the window";

    QImage window = m_interface->window()->grab().toImage();
    // Turns a field point, y up, into a window pixel: y 0 is row 479 of the field and y 240 is row
    // 239. This holds while the field is shown at one pixel a point.
    auto at = [&](int x, int yUp) { return window.pixelColor(fieldOrigin.x() + x, fieldOrigin.y() + 479 - yUp); };
    int shipPixels = 0;
    // Samples 31 rows around the centre and counts the light ones. Asking for 8 of them leaves
    // room for the hull's shape and smoothed edges, but not for a ship drawn elsewhere.
    for (int y = 230; y <= 260; ++y)
        shipPixels += at(320, y).lightness() > 120;
    EXPECT_GE(shipPixels, 8) << "the hull runs up the field's centre line";
    // Looks 23 points above the centre, where the shield ring must show as yellowish: red and
    // green well up, and blue below half of red.
    QColor ring = at(320, 240 + 23);
    EXPECT_GT(ring.red(), 100);
    EXPECT_GT(ring.green(), 100);
    EXPECT_LT(ring.blue(), ring.red() / 2);
    // Pauses the running game before the fixture takes the interface apart.
    m_interface->perform("pauseGame:");
}

}
