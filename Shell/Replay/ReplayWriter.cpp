/*
 * Saves recordings on a single pool thread and gives the results back on the thread this object
 * lives on. write() queues a job, the job puts its result into a queue guarded by the mutex, and
 * handBack() empties that queue and runs the callbacks.
 */
#include "Shell/Replay/ReplayWriter.h"

#include "Shell/Replay/ReplayStore.h"

#include <utility>

ReplayWriter::ReplayWriter(ReplayStore& store)
    : m_store(store)
{
    m_thread.setMaxThreadCount(1);
}

ReplayWriter::~ReplayWriter()
{
    m_thread.waitForDone();
}

void ReplayWriter::write(Replay::Recording recording, Done done)
{
    m_thread.start([this, recording = std::move(recording), done = std::move(done)]() mutable {
        Written written { std::nullopt, {}, std::move(done) };
        written.name = m_store.save(Replay::write(recording), written.error);
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Only a result that finds the queue empty posts a hand-back: when three writes end
            // before the event loop runs, one call delivers all three.
            first = m_written.empty();
            m_written.push_back(std::move(written));
        }
        // One hand-back takes all that is written by then.
        if (first)
            QMetaObject::invokeMethod(this, [this] { handBack(); }, Qt::QueuedConnection);
    });
}

void ReplayWriter::finish()
{
    m_thread.waitForDone();
    // A hand-back posted earlier later finds the queue empty and does nothing.
    handBack();
}

void ReplayWriter::handBack()
{
    std::deque<Written> written;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taken out under the lock but called after it is released, so a callback can ask for
        // another write without a deadlock.
        written.swap(m_written);
    }
    for (Written& each : written)
        each.done(each.name, each.error);
}
