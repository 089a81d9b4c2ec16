/*
 * Keeps lookups and changes apart with counters under one mutex: a change sleeps until no lookup
 * runs, a lookup until no change is counted. Both kinds sleep on one condition variable, so wakes
 * go to all. Changes do not exclude one another.
 */
#include "Platform/LibraryPathsGate.h"

LibraryPathsGate::Change::Change(LibraryPathsGate& gate)
    : m_gate(gate)
{
    std::unique_lock lock(m_gate.m_mutex);
    // Counted at once: a lookup asking from now on waits, so that lookups cannot keep a
    // change waiting for ever.
    ++m_gate.m_changes;
    ++m_gate.m_changesWaiting;
    m_gate.m_moved.notify_all();
    m_gate.m_moved.wait(lock, [&] { return m_gate.m_lookups == 0; });
    --m_gate.m_changesWaiting;
}

LibraryPathsGate::Change::~Change()
{
    std::lock_guard lock(m_gate.m_mutex);
    --m_gate.m_changes;
    m_gate.m_moved.notify_all();
}

LibraryPathsGate::Lookup::Lookup(LibraryPathsGate& gate)
    : m_gate(gate)
{
    std::unique_lock lock(m_gate.m_mutex);
    ++m_gate.m_lookupsWaiting;
    m_gate.m_moved.notify_all();
    // Not yet counted in m_lookups here: a waiting change would otherwise wait for this lookup,
    // and this lookup for the change.
    m_gate.m_moved.wait(lock, [&] { return m_gate.m_changes == 0; });
    --m_gate.m_lookupsWaiting;
    ++m_gate.m_lookups;
}

LibraryPathsGate::Lookup::~Lookup()
{
    std::lock_guard lock(m_gate.m_mutex);
    --m_gate.m_lookups;
    m_gate.m_moved.notify_all();
}

bool LibraryPathsGate::waitUntilWaiting(int lookups, int changes, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_moved.wait_for(lock, limit, [&] { return m_lookupsWaiting == lookups && m_changesWaiting == changes; });
}
