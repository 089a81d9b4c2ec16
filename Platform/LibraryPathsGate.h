#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// The rule between Qt's library paths and the threads that look plugins up on them: nothing
// changes the paths (QCoreApplication::addLibraryPath and setLibraryPaths, a loader made while
// there are none) while a lookup runs, and no lookup starts while they change. Whoever changes
// them holds a Change meanwhile; a thread that looks plugins up (a picture decoded ahead)
// holds a Lookup. Changes are made on the main thread, which holding one must not wait for a
// lookup to end (it would wait for itself).
class LibraryPathsGate {
public:
    // Waits until no lookup runs, and keeps new ones waiting until it is let go.
    class Change {
    public:
        explicit Change(LibraryPathsGate& gate);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        LibraryPathsGate& m_gate;
    };

    // Waits while a change is held.
    class Lookup {
    public:
        explicit Lookup(LibraryPathsGate& gate);
        ~Lookup();
        Lookup(const Lookup&) = delete;
        Lookup& operator=(const Lookup&) = delete;

    private:
        LibraryPathsGate& m_gate;
    };

    // For tests: waits (at most `limit`) until this many lookups and changes are waiting for
    // the gate; whether they were.
    bool waitUntilWaiting(int lookups, int changes, std::chrono::milliseconds limit);

private:
    std::mutex m_mutex;
    std::condition_variable m_moved;
    int m_changes = 0; // held or waiting: a lookup waits for none
    int m_lookups = 0; // running
    int m_changesWaiting = 0;
    int m_lookupsWaiting = 0;
};
