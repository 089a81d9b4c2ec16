#pragma once

#include <iosfwd>
#include <string>

// Runs the script line by line on a new simulator; returns the exit status: 0, or 2 after the
// first bad line, which is reported on err as "rockfield-sim: line N: ...". The program's main
// needs nothing more of the simulator than this.
// With a record path, the first game played (ended where it stands when the script ends) is
// written there as a replay file, as the game itself records it.
int runScript(std::istream& in, std::ostream& out, std::ostream& err, const std::string& recordPath = {});

// Flushes the output; when it could not all be written (a full disk, a closed pipe), says so
// in one line on err and gives false. An error seen before the flush (errno then) is named.
bool outputWritten(std::ostream& out, std::ostream& err, int earlierError = 0);
