#pragma once

#include "Platform/Start/ShellHooks.h"

class GamePhaseWatch;
class QMenu;
class QWidget;
class WindowReplays;

// The high scores in the window: Game -> High Scores with Watch for each entry, the best score
// in the panel, and at the end of a game that enters the table the name dialog, then the
// entry added to the table on disk; every game that ends goes to the board the player shares
// scores with, under the name it was entered with (or the last one), and the board's best
// games are a page of the dialog.
namespace ScoresFeature {

struct Uses {
    QMenu* gameMenu; // the interface file's; none: a Scores menu of its own
    QWidget* panel; // the interface file's, where "Best" goes; may be none
    GamePhaseWatch* phase; // the owner of the game's state: each game that ends, kept; may be none
    WindowReplays* replays; // the replays' files, the names the table keeps, Watch; may be none
};

void attach(const ShellHooks::MainWindowParts& parts, const Uses& uses);

}
