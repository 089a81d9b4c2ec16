#pragma once

// Where no session bus runs, D-Bus starts one itself ("autolaunch"): it forks the program,
// with all its threads, to run dbus-launch. Between that fork and the exec the child runs code
// that takes locks (the sanitizers' allocator lock among them) which another thread may have
// held at the fork, and such a child spins for ever, alone, long after the game is gone. The
// game needs no bus that it would have to start: where none is named, D-Bus is told where the
// session's own would be, and finds it there or finds it missing, without a fork.
namespace SessionBus {

// Before any thread starts, and before Qt looks for the bus.
void startNone();

}
