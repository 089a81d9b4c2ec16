/*
 * Starts a game and runs a hundred ticks, a quick check of the whole chain.
 */
#include "GameFixture.h"

class Smoke : public GameFixture { };

TEST_F(Smoke, NewGameStartsLevelOne)
{
    newGame();
    EXPECT_EQ(m_gameView->level(), 1);
    EXPECT_EQ(m_gameView->lives(), 3);
    EXPECT_EQ(roids().size(), 3u);
    tick(100);
    EXPECT_EQ(m_runLoop.firings(), 100);
}
