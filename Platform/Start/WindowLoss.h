#pragma once

class QWidget;

// A game whose window is gone runs on unseen, its timer ticking, until a signal: the program
// ends instead. The window destroyed by another X client ends it as a close does (status 0),
// as does the window hidden by the program with no way to bring it back (not minimised).
namespace WindowLoss {

void endProgramWhenGone(QWidget* window);

}
