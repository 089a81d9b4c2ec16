/*
 * Runs the window's own additions against the game and checks what the player would see. The
 * WindowShell fixture loads the real interface, attaches signs, phase watch, indicators and view
 * menu, and sends commands by name; the tests then read the title, labels, actions and signs. The
 * FieldHost fixture leaves the game out and puts a view of plain coloured bands in a host, so that
 * placement, scaling and the signs' positions can be checked by pixel and rectangle. Time moves
 * only when a test advances the manual run loop, and queued window work is done when events are
 * processed.
 */
#include "Shell/Effects/FieldEffects.h"
#include "Shell/Window/FieldSigns.h"
#include "Shell/Window/HelpMenu.h"
#include "Shell/Window/TitleKeyCard.h"
#include "Platform/Graphics.h"
#include "Platform/Field/GameViewHost.h"
#include "Platform/Image.h"
#include "Platform/Interface/MainInterface.h"
#include "Shell/Window/GamePhaseWatch.h"
#include "Shell/Window/StateIndicators.h"
#include "Platform/Timer.h"
#include "Shell/Window/ViewMenu.h"
#include "Source/ZDGameView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The real interface file with the window's own part attached, on a virtual clock.
class WindowShell : public testing::Test {
protected:
    // The order matters: window and host exist only once the interface is loaded, the phase watch
    // needs both, and the indicators take the phase watch and the signs.
    WindowShell()
        : m_objectsBefore(Object::liveObjects())
    {
        std::string error;
        EXPECT_TRUE(m_interface.load(ROCKFIELD_RESOURCE_DIR "/MainWindow.ui", error)) << error;
        m_window = qobject_cast<QMainWindow*>(m_interface.window());
        m_host = m_interface.gameViewHost();
        m_signs = new FieldSigns(m_host);
        m_phase = new GamePhaseWatch(m_window, m_host, &m_interface);
        m_indicators = new StateIndicators(m_window, m_host, m_phase, m_signs);
        m_view = new ViewMenu(m_window, m_window->menuBar(), m_host);
        // The window lays itself out once; the tests then size the field's widget themselves.
        QApplication::processEvents();
    }
    ~WindowShell() override
    {
        // The interface is torn down here, not by the member's own destructor, so that the objects
        // can be counted afterwards. A fresh one is built in its place because that destructor
        // still runs when this body ends. The image cache and the autorelease pool are emptied
        // before the count, as what they hold would still be alive.
        m_interface.~MainInterface();
        new (&m_interface) MainInterface;
        Image::forgetNamedImages();
        AutoreleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), m_objectsBefore) << "objects left behind";
    }

    // Runs a command as its menu item does, then lets the window catch up.
    void perform(const char* command)
    {
        m_interface.perform(command);
        QApplication::processEvents();
    }
    // Null when the host's view is not the game's.
    ZDGameView* game() const { return dynamic_cast<ZDGameView*>(m_host->view()); }
    // Null when the window has no child of that type and name, so callers assert before using it.
    template<typename T>
    T* child(const char* name) const { return m_window->findChild<T*>(QString::fromLatin1(name)); }
    // Null while no sign of that name is up, which is how the tests tell that it is absent.
    const Sign* sign(const char* name) const { return m_signs->shown(name); }

    // Has to stay the first member: members are initialised in the order they are declared, so the
    // count is taken before the run loop and the interface exist.
    int64_t m_objectsBefore;
    ManualRunLoop m_runLoop;
    MainInterface m_interface;
    QMainWindow* m_window { nullptr };
    GameViewHost* m_host { nullptr };
    FieldSigns* m_signs { nullptr };
    GamePhaseWatch* m_phase { nullptr };
    StateIndicators* m_indicators { nullptr };
    ViewMenu* m_view { nullptr };
};

TEST_F(WindowShell, EachStateOfTheGameShowsInTheTitleTheButtonTheMenuTheSignsAndThePanel)
{
    auto* pauseItem = child<QAction>("actionPause");
    auto* pauseButton = child<QAbstractButton>("pauseButton");
    auto* ships = child<QLabel>("livesDisplay");
    auto* level = child<QLabel>("levelDisplay");
    ASSERT_TRUE(pauseItem && pauseButton && ships && level);
    // What the player can see at one moment, taken in one go so that the places showing the state
    // can be checked against each other.
    struct Seen {
        QString title;
        bool checked;
        QString button;
        bool paused;
        bool over;
        QString ships;
        QString level;
    };
    auto seen = [&] {
        return Seen { m_window->windowTitle(), pauseItem->isChecked(), pauseButton->text(), sign("paused") != nullptr,
            sign("gameOver") != nullptr, ships->text(), level->text() };
    };
    // Compares field by field, so that a failure names both the step and the part of the window
    // that lags behind.
    auto expect = [&](const char* when, const Seen& wanted) {
        Seen now = seen();
        EXPECT_EQ(now.title, wanted.title) << when;
        EXPECT_EQ(now.checked, wanted.checked) << when;
        EXPECT_EQ(now.button, wanted.button) << when;
        EXPECT_EQ(now.paused, wanted.paused) << when;
        EXPECT_EQ(now.over, wanted.over) << when;
        EXPECT_EQ(now.ships, wanted.ships) << when;
        EXPECT_EQ(now.level, wanted.level) << when;
    };

    expect("before the first game", { "Rockfield", false, "Pause", false, false, "", "" });
    perform("pauseGame:");
    expect("pause before the first game does nothing", { "Rockfield", false, "Pause", false, false, "", "" });
    perform("newGame:");
    expect("running", { "Rockfield", false, "Pause", false, false, "3", "1" });
    perform("pauseGame:");
    expect("paused", { "Rockfield \u2014 Paused", true, "Resume", true, false, "3", "1" });
    EXPECT_EQ(sign("paused")->title, "Paused");
    // The assertion on the size guards the index in the next check.
    ASSERT_EQ(sign("paused")->lines.size(), 1u);
    EXPECT_NE(sign("paused")->lines[0].find("Ctrl+P"), std::string::npos) << "says how to resume";
    perform("pauseGame:");
    expect("resumed", { "Rockfield", false, "Pause", false, false, "3", "1" });

    // The next level, reached in a tick: the level shows, the title stays.
    RunLoop::deliver([this] { game()->newLevel(2); });
    QApplication::processEvents();
    expect("level 2", { "Rockfield", false, "Pause", false, false, "2", "2" });

    // Takes the ships from 2 to 0. Both losses happen before events are processed, so the window
    // has to arrive at the final state without having been checked at 1.
    RunLoop::deliver([this] {
        game()->nextLife();
        game()->nextLife();
    });
    QApplication::processEvents();
    expect("game over", { "Rockfield \u2014 Game Over", false, "Pause", false, true, "0", "2" });
    ASSERT_NE(sign("gameOver"), nullptr);
    EXPECT_EQ(sign("gameOver")->title, "Game Over");
    // Compared with the game's own score rather than a fixed number, so the test does not depend
    // on how points are given.
    EXPECT_EQ(sign("gameOver")->lines.at(0), "Score " + std::to_string(game()->score())) << "the final score";
    EXPECT_NE(sign("gameOver")->lines.at(1).find("Ctrl+N"), std::string::npos);
    perform("pauseGame:");
    expect("pause after the game does nothing", { "Rockfield \u2014 Game Over", false, "Pause", false, true, "0", "2" });

    // Starting again has to clear the finished game's title and sign as well as reset both labels.
    perform("newGame:");
    expect("a new game", { "Rockfield", false, "Pause", false, false, "3", "1" });
}

// A replay watched is the window's replays' to say; the owner announces it with the game's
// state, and its sign stands in the corner beside the game's own until the replay is left.
TEST_F(WindowShell, AReplayToldToTheOwnerIsAnnouncedAndSignedBesideTheGamesState)
{
    std::vector<GameState::Replay> announced;
    QObject::connect(m_phase, &GamePhaseWatch::stateChanged, m_window, [&](const GameState& state) { announced.push_back(state.replay); });
    using Replay = GameState::Replay;
    struct Case {
        Replay replay;
        std::vector<std::string> lines; // none: no sign
    };
    // Neighbouring rows must differ, since setting the same replay twice announces nothing. None
    // comes last to show that the sign is taken down again.
    const Case cases[] = {
        { Replay::Playing, { "Esc leaves it" } },
        { Replay::Ended, { "Its end", "New Game to play" } },
        { Replay::WentOtherwise, { "It went otherwise than recorded", "New Game to play" } },
        { Replay::None, {} },
    };
    perform("newGame:");
    for (const Case& c : cases) {
        // Emptied for each row, so that the sizes below count this row's announcements alone.
        announced.clear();
        m_phase->setReplay(c.replay);
        EXPECT_EQ(announced, std::vector<Replay> { c.replay }) << "announced at once, once";
        m_phase->setReplay(c.replay);
        EXPECT_EQ(announced.size(), 1u) << "the same again is no change";
        EXPECT_EQ(m_phase->now().replay, c.replay);
        if (c.lines.empty()) {
            EXPECT_EQ(sign("replay"), nullptr);
            continue;
        }
        ASSERT_NE(sign("replay"), nullptr);
        EXPECT_EQ(sign("replay")->title, "Replay");
        EXPECT_EQ(sign("replay")->lines, c.lines);
        EXPECT_EQ(sign("replay")->place, Sign::Place::TopLeft);
    }
    // The replay stays through the game's own changes, and its sign beside theirs.
    m_phase->setReplay(Replay::Playing);
    // Pausing changes the phase only; the replay has to be carried over into the new state, or its
    // sign would vanish here.
    perform("pauseGame:");
    EXPECT_NE(sign("paused"), nullptr);
    EXPECT_NE(sign("replay"), nullptr);
    EXPECT_EQ(m_phase->state().replay, Replay::Playing);
    EXPECT_EQ(m_phase->state().phase, GameState::Phase::Paused);
}

// The pixels that differ, as one bounding box.
QRect changes(const QImage& a, const QImage& b)
{
    // Stays empty when the pictures are equal. The loops follow the size of a, so b must be at
    // least as large.
    QRect changed;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    return changed;
}

// A field on its own: a view that paints a picture of bands, in a host of any size.
class BandsView : public View {
public:
    void drawRect(const Rect&) override
    {
        QPainter& painter = GraphicsContext::current()->painter();
        // Eight bands of 80 points fill the 640. The colour tells the band: the first is 0,200,90
        // and the second 30,180,90, which the pixel checks further down rely on.
        for (int band = 0; band < 8; ++band)
            painter.fillRect(QRectF(band * 80, 0, 80, 480), QColor(30 * band, 200 - 20 * band, 90));
    }
};

// A host with no window or game around it; it is never shown, only rendered into images.
class FieldHost : public testing::Test {
protected:
    FieldHost()
    {
        // The host takes over the reference the view is created with, so the fixture does not
        // release it.
        auto* view = new BandsView;
        RunLoop::deliver([&] { view->initWithFrame(Rect(0, 0, 640, 480)); });
        m_host.setView(view);
    }

    QImage field(QSize size)
    {
        // The host keeps this size after the call, so a placement read next belongs to the picture
        // just returned.
        m_host.resize(size);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // White is neither a band's colour nor the black of the bars, so a part the host failed to
        // paint would stand out.
        image.fill(Qt::white);
        m_host.render(&image);
        return image;
    }

    ManualRunLoop m_runLoop;
    GameViewHost m_host;
};

TEST_F(FieldHost, SignsAreDrawnOverTheFieldAndLeaveItsPictureAsItWas)
{
    FieldSigns& signs = *new FieldSigns(&m_host);
    QImage bare = field(QSize(640, 480));
    signs.show("replay", { "Replay", { "a line" }, Sign::Place::TopLeft });
    QImage tagged = field(QSize(640, 480));
    // The tag sits in the top-left corner; everything else is the view's own picture.
    QRect changed = changes(bare, tagged);
    // The tag has to stay in the left half and the top quarter of the field: right of 320 or below
    // 120 would be out of its corner.
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_LT(changed.right(), 320);
    EXPECT_LT(changed.bottom(), 120);
    // No place is given, so this sign goes to the default one, the middle.
    signs.show("paused", { "Paused", { "a line" } });
    QRect both = changes(bare, field(QSize(640, 480)));
    EXPECT_GT(both.bottom(), 150) << "the board in the middle as well";
    signs.hide("paused");
    signs.hide("replay");
    EXPECT_EQ(field(QSize(640, 480)), bare) << "signs gone leave nothing behind";

    // Scaled with the field: at twice the size the tag covers twice the pixels each way.
    QImage bareLarge = field(QSize(1280, 960));
    signs.show("replay", { "Replay", { "a line" }, Sign::Place::TopLeft });
    QRect changedLarge = changes(bareLarge, field(QSize(1280, 960)));
    // A few pixels of slack, because edges that fall between pixels round differently at the two
    // sizes.
    EXPECT_NEAR(changedLarge.width(), 2 * changed.width(), 4);
    EXPECT_NEAR(changedLarge.height(), 2 * changed.height(), 4);
}

// The signs stand clear of what is kept in sight (the title's name, the ship) and of each
// other, wherever the ship is, and stay inside the field.
TEST_F(FieldHost, SignsCoverNeitherTheTitlesNameNorTheShipNorEachOther)
{
    FieldSigns& signs = *new FieldSigns(&m_host);
    // In field points, like the ship's box and the places the signs report.
    const QRectF titleName(40, 96, 560, 80);
    const QRectF field(0, 0, 640, 480);
    signs.show("gameOver", { "Game Over", { "Score 12345", "Ctrl+N starts a new game" } });
    signs.show("replay", { "Replay", { "It went otherwise than recorded", "New Game to play" }, Sign::Place::TopLeft });
    // Moves a 50 by 50 box over the whole field in steps of 10. The last positions, 590 and 430,
    // put its far edges exactly on 640 and 480, so the corners are tried too: 60 by 44 positions.
    for (int y = 0; y <= 430; y += 10) {
        for (int x = 0; x <= 590; x += 10) {
            QRectF ship(x, y, 50, 50);
            // The list has to replace the one from the step before; boxes that piled up would soon
            // leave the signs no room.
            signs.keepClear({ titleName, ship });
            std::map<std::string, QRectF> places = signs.places();
            // Comes before the lookups by name, because the map's index operator would add an
            // empty rectangle for a missing sign and the overlap check would then pass.
            ASSERT_EQ(places.size(), 2u);
            for (const auto& [name, place] : places) {
                // Rectangles that merely share an edge do not intersect, so a sign may sit right
                // against the name or the ship.
                ASSERT_FALSE(place.intersects(titleName)) << name << " over the title's name, ship at " << x << "," << y;
                ASSERT_FALSE(place.intersects(ship)) << name << " over the ship at " << x << "," << y;
                ASSERT_TRUE(field.contains(place)) << name;
            }
            ASSERT_FALSE(places["gameOver"].intersects(places["replay"])) << "ship at " << x << "," << y;
        }
    }
    // In play, the paused board stays above the middle while the ship is not there.
    signs.hide("gameOver");
    signs.hide("replay");
    signs.show("paused", { "Paused", { "Ctrl+P or the Resume button plays on" } });
    // The ship's box in the middle of the field: 295 + 25 = 320 and 215 + 25 = 240. The board must
    // end above 215 and still be centred across.
    signs.keepClear({ QRectF(295, 215, 50, 50) });
    EXPECT_LT(signs.places()["paused"].bottom(), 215);
    EXPECT_NEAR(signs.places()["paused"].center().x(), 320, 1);
}

TEST_F(FieldHost, LargerFieldIsCentredOnBlackAndPixelExactUsesWholeNumbers)
{
    // The height limits the scale to 1, so the field keeps its 640 pixels and the spare 360 are
    // split into bars of 180.
    QImage wide = field(QSize(1000, 480));
    EXPECT_EQ(m_host.placement().rect(), QRectF(180, 0, 640, 480));
    EXPECT_EQ(wide.pixel(10, 240), qRgb(0, 0, 0)) << "a bar on the left";
    EXPECT_EQ(wide.pixel(990, 240), qRgb(0, 0, 0)) << "a bar on the right";
    // 40 points into the field is the middle of the first band.
    EXPECT_EQ(wide.pixel(180 + 40, 240), qRgb(0, 200, 90)) << "the first band at the field's left edge";
    EXPECT_EQ(wide.pixel(179, 240), qRgb(0, 0, 0));

    // Here the width limits: 1000 / 640 = 1.5625, which makes the field 750 high and leaves 75
    // above and below. Row 74 is the last of the upper bar and row 825 the first of the lower. A
    // band is 80 * 1.5625 = 125 wide, so column 5 is in the first and column 130 in the second.
    QImage large = field(QSize(1000, 900));
    EXPECT_EQ(m_host.placement().rect(), QRectF(0, 75, 1000, 750));
    EXPECT_EQ(large.pixel(500, 74), qRgb(0, 0, 0)) << "a bar above";
    EXPECT_EQ(large.pixel(500, 825), qRgb(0, 0, 0)) << "a bar below";
    EXPECT_EQ(large.pixel(5, 450), qRgb(0, 200, 90)) << "bands 125 pixels wide";
    EXPECT_EQ(large.pixel(130, 450), qRgb(30, 180, 90));
    // The scale drops from 1.5625 to 1 and the margins become 180 and 210. The placement has to
    // follow at once, without a resize.
    m_host.setWholeNumberScaling(true);
    EXPECT_EQ(m_host.placement().rect(), QRectF(180, 210, 640, 480)) << "one pixel a point: 1.5 is not whole";
    // Column 170 lay in the second band before the switch and is now part of the left bar.
    EXPECT_EQ(field(QSize(1000, 900)).pixel(170, 450), qRgb(0, 0, 0));
}

TEST_F(WindowShell, EffectsSwitchedOffDrawNothingAndOnAgainStartFromTheGameAsItIs)
{
    // Attached before the game starts, so that it is there to see the first level begin.
    auto* effects = new FieldEffects(m_host, m_window);
    perform("newGame:");
    ASSERT_TRUE(effects->effects().levelSign()) << "a new game's level is announced at once";
    EXPECT_EQ(effects->effects().levelSign()->level, 1);
    effects->setEnabled(false);
    EXPECT_TRUE(effects->isEmpty());
    // The game plays on while the effects are off, so what they last saw of it is out of date when
    // they come back.
    for (int tick = 0; tick < 5; ++tick)
        m_runLoop.advanceBy(30'000'000);
    EXPECT_TRUE(effects->isEmpty()) << "nothing follows the game while off";
    // The first look after this may only take note of the game. Compared with what was seen before
    // the switch, changes made meanwhile could pass for broken rocks or a new level.
    effects->setEnabled(true);
    m_runLoop.advanceBy(30'000'000);
    EXPECT_TRUE(effects->effects().bursts().empty());
    EXPECT_FALSE(effects->effects().levelSign()) << "no level began since it was switched on";
}

TEST_F(WindowShell, PixelExactIsAViewMenuChoice)
{
    // Holds the value the signal carried last. After the second call it is false only if the
    // signal was sent again, so both directions are covered.
    bool told = false;
    QObject::connect(m_view, &ViewMenu::pixelExactChanged, [&](bool on) { told = on; });
    m_view->setPixelExact(true);
    EXPECT_TRUE(told);
    EXPECT_TRUE(m_host->wholeNumberScaling());
    EXPECT_TRUE(m_view->pixelExact());
    m_view->setPixelExact(false);
    EXPECT_FALSE(told);
    EXPECT_FALSE(m_host->wholeNumberScaling());
}

TEST_F(WindowShell, FullScreenHidesTheMenuBarAndKeepsItsShortcuts)
{
    // Shown first, because a menu bar in a hidden window counts as not visible and the checks on
    // it would mean nothing.
    m_window->show();
    bool told = false;
    QObject::connect(m_view, &ViewMenu::fullScreenChanged, [&](bool on) { told = on; });
    m_view->setFullScreen(true);
    QApplication::processEvents();
    EXPECT_TRUE(m_view->isFullScreen());
    EXPECT_TRUE(told);
    EXPECT_FALSE(m_window->menuBar()->isVisible());
    // The game's commands answer their keys with the menu bar hidden: the window holds them.
    EXPECT_TRUE(m_window->actions().contains(child<QAction>("actionNewGame")));
    EXPECT_TRUE(m_window->actions().contains(child<QAction>("actionPause")));
    m_view->setFullScreen(false);
    QApplication::processEvents();
    EXPECT_FALSE(m_view->isFullScreen());
    EXPECT_FALSE(told);
    EXPECT_TRUE(m_window->menuBar()->isVisible());
}


// The field as the window shows it, at its own size.
QImage fieldPicture(GameViewHost* host)
{
    // At this size one pixel is one point, so rectangles in the pictures can be given in field
    // points.
    host->resize(640, 480);
    QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
    host->render(&image);
    return image;
}

TEST_F(WindowShell, TheTitlesKeyCardIsDrawnAnewOnlyForKeysOtherThanThePictures)
{
    // Taken before the card exists, to serve as the measure for the pictures that follow.
    QImage picture = fieldPicture(m_host);
    auto* card = new TitleKeyCard(m_host, nullptr);
    EXPECT_EQ(fieldPicture(m_host), picture) << "the default keys: the picture's own card";

    // Moves thrust from the up arrow to W: the old key is erased and W gets the same key code, so
    // W alone gives thrust.
    KeyFilter::Table thrustW = KeyFilter::defaultTable();
    thrustW.erase(Qt::Key_Up);
    thrustW[Qt::Key_W] = KeyFilter::keyCodeFor(Qt::Key_Up);
    m_host->setGameKeys(thrustW);
    QImage rebound = fieldPicture(m_host);
    QRect changed = changes(picture, rebound);
    EXPECT_FALSE(changed.isEmpty()) << "W bound: the card is drawn anew";
    // The rectangle spans columns 128 to 511 and rows 210 to 449; a change outside it would mean
    // the title itself was painted over.
    EXPECT_TRUE(QRect(128, 210, 384, 240).contains(changed)) << "only the card changes, not the title: " << changed.x() << "," << changed.y() << " "
                                                             << changed.width() << "x" << changed.height();
    ASSERT_EQ(TitleKeyCard::rows(thrustW).at(1), (TitleKeyCard::Row { "W", "thrust" }));

    // In play the field shows the backdrop: no card over it.
    perform("newGame:");
    // Paused, so that the game stands still and the two pictures can differ only by the card.
    perform("pauseGame:");
    QImage playing = fieldPicture(m_host);
    // Deleting the card must also take it out of the host's drawing, since the host renders again
    // right after.
    delete card;
    EXPECT_EQ(fieldPicture(m_host), playing) << "a card over the game in play";
}

TEST(KeyCard, HelpKeysFollowTheBindingsAndGiveWayWhereAKeyIsTheGames)
{
    KeyFilter::Table table = KeyFilter::defaultTable();
    QString text = HelpMenu::keyCard(table);
    for (const char* shown : { "Up arrow", "Space", "Ctrl+P, P, Pause", "Ctrl+N, Return, Enter", "F1" })
        EXPECT_TRUE(text.contains(QString::fromLatin1(shown))) << shown;

    // The table goes from key to key code, so several keys may share one. Here W takes over thrust
    // from the up arrow, while P joins Space for fire and is thereby lost to the pause command.
    table.erase(Qt::Key_Up);
    table[Qt::Key_W] = KeyFilter::keyCodeFor(Qt::Key_Up);
    table[Qt::Key_P] = KeyFilter::keyCodeFor(Qt::Key_Space);
    // The text is built from the table passed in, so it has to be asked for again after a change.
    text = HelpMenu::keyCard(table);
    EXPECT_TRUE(text.contains(QStringLiteral("<b>W</b></td><td>thrust"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Up arrow")));
    EXPECT_TRUE(text.contains(QStringLiteral("<b>Space or P</b></td><td>fire"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<b>Ctrl+P, Pause</b>"))) << "P is the game's now: " << text.toStdString();
}

}
