#pragma once

#include <iosfwd>
#include <string>

// Runs the script line by line on a new simulator; returns the exit status: 0, or 2 after the
// first bad line, which is reported on err as "rockfield-sim: line N: ...". The program's main
// needs nothing more of the simulator than this.
// With a record path, the first game played (ended where it stands when the script ends) is
// written there as a replay file, as the game itself records it.
int runScript(std::istream& in, std::ostream& out, std::ostream& err, const std::string& recordPath = {});
