#pragma once

#include "Platform/NumberDisplay.h"
#include "Platform/ImageView.h"
#include "Platform/Timer.h"
#include "Source/ZDPlayer.h"
#include "Source/ZDRoid.h"

#include <cstdint>

// The play field and the one controller of the game: level, score and lives, the ship, the
// asteroid list and the repeating timer whose every firing is one tick.
class ZDGameView : public ImageView {
public:
    ZDGameView* initWithCoder(Coder* aDecoder) override;

    void newGame(Object* sender);
    void pauseGame(Object* sender);
    void deleteLevel();
    void newLevel(int32_t levelNumber);
    void update(Timer* timer);
    void nextLife();
    void setFirstRoid(ZDRoid* newFirstRoid);

    void keyDown(const KeyEvent& keyEvent) override;
    void keyUp(const KeyEvent& keyEvent) override;
    bool acceptsFirstResponder() override;
    bool resignFirstResponder() override;

    bool connectOutlet(const std::string& name, NumberDisplay* display) override;
    bool respondsToAction(const std::string& action) const override;
    bool performAction(const std::string& action, Object* sender) override;

    // Read by the simulator and the tests.
    int32_t level() const { return m_level; }
    int32_t score() const { return m_score; }
    int32_t lives() const { return m_lives; }
    ZDPlayer* player() const { return m_player.get(); }
    int32_t numRoids() const { return m_numRoids; }
    ZDRoid* firstRoid() const { return m_firstRoid; }
    Timer* updateTimer() const { return m_updateTimer.get(); }

protected:
    ~ZDGameView() override;

    void showScore();

    int32_t m_level { 0 };
    int32_t m_score { 0 };
    int32_t m_lives { 0 };
    Ref<ZDPlayer> m_player;
    int32_t m_numRoids { 0 };
    ZDRoid* m_firstRoid { nullptr }; // the list holds each asteroid's creation reference
    Ref<Timer> m_updateTimer;
    NumberDisplay* m_livesDisplay { nullptr }; // not owned
    NumberDisplay* m_scoreDisplay { nullptr }; // not owned
};
