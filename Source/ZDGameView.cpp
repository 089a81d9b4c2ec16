#include "Source/ZDGameView.h"

#include "Platform/Image.h"
#include "Platform/Random.h"
#include "Source/Saturating.h"
#include "Platform/Sound.h"
#include "Platform/ViewClass.h"

#include <ctime>

namespace {

constexpr double tickInterval = 0.03;

void play(const char* name)
{
    if (Sound* sound = Sound::soundNamed(name))
        sound->play();
}

void show(NumberDisplay* display, int32_t value)
{
    if (display)
        display->setIntValue(value);
}

// The interface file makes the game view by its class name.
const bool registered = ViewClass::registerClass("ZDGameView", [] { return new ZDGameView; });

}

ZDGameView* ZDGameView::initWithCoder(Coder* aDecoder)
{
    if (!ImageView::initWithCoder(aDecoder))
        return nullptr;
    m_player = nullptr;
    m_firstRoid = nullptr;
    m_updateTimer = nullptr;
    m_level = 0;
    m_score = 0;
    m_lives = 0;
    m_numRoids = 0;
    Random::srand(static_cast<uint32_t>(std::clock()));
    return this;
}

ZDGameView::~ZDGameView()
{
    deleteLevel();
}

void ZDGameView::newGame(Object*)
{
    m_score = 0;
    m_lives = 4;
    show(m_scoreDisplay, m_score);
    show(m_livesDisplay, m_lives);
    setImage(Image::imageNamed("backdrop.tiff"));
    newLevel(1);
}

// One command pauses and resumes; with no life left there is nothing to resume.
void ZDGameView::pauseGame(Object*)
{
    if (m_updateTimer) {
        m_updateTimer->invalidate();
        m_updateTimer = nullptr;
    } else if (m_lives != 0) {
        m_updateTimer = Timer::scheduledTimerWithTimeInterval(tickInterval, this, &ZDGameView::update, nullptr, true);
    }
}

void ZDGameView::deleteLevel()
{
    if (m_player) {
        m_player->removeFromSuperview();
        m_player = nullptr;
    }
    ZDRoid* currentRoid = m_firstRoid;
    m_firstRoid = nullptr;
    while (currentRoid) {
        currentRoid->removeFromSuperview();
        currentRoid->autorelease();
        // Still readable: the release comes after the current event.
        currentRoid = static_cast<ZDRoid*>(currentRoid->nextSprite());
    }
    m_numRoids = 0;
    if (m_updateTimer)
        pauseGame(this);
    setNeedsDisplay(true);
}

void ZDGameView::newLevel(int32_t levelNumber)
{
    deleteLevel();
    nextLife();

    // Level n holds n + 2 large asteroids, linked in the order they are made. One that cannot
    // be made is left out, and the list goes on from the one before it.
    m_firstRoid = (new ZDRoid)->initWithPrev(nullptr, nullptr);
    ZDRoid* previousRoid = m_firstRoid;
    if (m_firstRoid)
        addSubview(m_firstRoid);
    for (int64_t i = 1; i < static_cast<int64_t>(levelNumber) + 2; i++) {
        ZDRoid* roid = (new ZDRoid)->initWithPrev(previousRoid, nullptr);
        if (!roid)
            continue;
        if (!m_firstRoid)
            m_firstRoid = roid;
        addSubview(roid);
        previousRoid = roid;
    }

    pauseGame(this);
    m_level = levelNumber;
    if (m_level != 1) {
        m_score = addSaturating(m_score, 100);
        showScore();
    }
    play("Glass");
}

void ZDGameView::update(Timer*)
{
    if (m_player)
        m_player->update();

    ZDRoid* currentRoid = m_firstRoid;
    m_numRoids = 0;
    while (currentRoid) {
        currentRoid->update();

        // The shield is asked first; the ship that ended the game is not tested again.
        if (m_lives != 0 && m_player && !m_player->shielded() && m_player->checkCollision(currentRoid)) {
            nextLife();
            play("Ping");
        }

        // The newest shot that touches the asteroid takes it; a destroyed asteroid is off the
        // field, so no later shot can touch it in this tick.
        ZDShot* currentShot = m_player ? m_player->firstShot() : nullptr;
        while (currentShot) {
            if (currentShot->checkCollision(currentRoid)) {
                ZDSprite* previous = currentShot->prevSprite();
                ZDSprite* next = currentShot->nextSprite();
                if (previous)
                    previous->setNextSprite(next);
                else
                    m_player->setFirstShot(static_cast<ZDShot*>(next));
                if (next)
                    next->setPrevSprite(previous);
                currentShot->removeFromSuperview();
                currentShot->autorelease();

                currentRoid->destroy();
                m_score = addSaturating(m_score, 50 * (4 - currentRoid->size()));
                showScore();
                play("Bonk");
            }
            // A shot that hit keeps its own links, so the pass goes on from it.
            currentShot = static_cast<ZDShot*>(currentShot->nextSprite());
        }

        // A destroyed asteroid still names its follower; its fragments wait for the next tick.
        currentRoid = static_cast<ZDRoid*>(currentRoid->nextSprite());
        m_numRoids = m_numRoids + 1;
    }

    // The field was cleared in an earlier tick: the next level costs no ship.
    if (m_numRoids == 0) {
        m_lives = m_lives + 1;
        newLevel(addSaturating(m_level, 1));
    }
}

void ZDGameView::nextLife()
{
    m_lives = m_lives - 1;
    show(m_livesDisplay, m_lives);
    if (m_lives == 0) {
        // Game over: the field stays frozen over the intro picture until a new game.
        pauseGame(this);
        setImage(Image::imageNamed("IntroScreen.tiff"));
        return;
    }
    if (m_player) {
        m_player->removeFromSuperview();
        m_player = nullptr;
    }
    m_player = Ref<ZDPlayer>::adopt((new ZDPlayer)->init());
    addSubview(m_player.get());
}

void ZDGameView::setFirstRoid(ZDRoid* newFirstRoid)
{
    m_firstRoid = newFirstRoid;
}

void ZDGameView::showScore()
{
    show(m_scoreDisplay, m_score);
}

void ZDGameView::keyDown(const KeyEvent& keyEvent)
{
    if (m_player)
        m_player->handleKey(keyEvent.keyCode(), false);
}

void ZDGameView::keyUp(const KeyEvent& keyEvent)
{
    if (m_player)
        m_player->handleKey(keyEvent.keyCode(), true);
}

// The view takes the keyboard as soon as it is asked, and never gives it up.
bool ZDGameView::acceptsFirstResponder()
{
    if (Window* owner = window())
        owner->makeFirstResponder(this);
    return true;
}

bool ZDGameView::resignFirstResponder()
{
    return false;
}

bool ZDGameView::connectOutlet(const std::string& name, NumberDisplay* display)
{
    if (name == "scoreDisplay")
        m_scoreDisplay = display;
    else if (name == "livesDisplay")
        m_livesDisplay = display;
    else
        return false;
    return true;
}

bool ZDGameView::respondsToAction(const std::string& action) const
{
    return action == "newGame:" || action == "pauseGame:";
}

bool ZDGameView::performAction(const std::string& action, Object* sender)
{
    if (action == "newGame:")
        newGame(sender);
    else if (action == "pauseGame:")
        pauseGame(sender);
    else
        return false;
    return true;
}
