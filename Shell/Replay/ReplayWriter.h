#pragma once

#include "Records/ReplayFile.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class ReplayStore;

// Writes the replays of the games that end away from the window's thread, one after the other:
// a replay is written whole and made to last on the disk before it is named, which takes
// milliseconds (tens on a busy disk), and the frames after a game over must not wait for it.
// What each write came to is handed back on the window's thread, in the order the games ended.
class ReplayWriter : public QObject {
public:
    // The replay's file name, or none with the reason.
    using Done = std::function<void(const std::optional<QString>& name, const std::string& error)>;

    // The store's files are written only by this writer's thread from now on.
    explicit ReplayWriter(ReplayStore& store);
    // Waits for a write under way; what was not handed back yet is dropped.
    ~ReplayWriter() override;

    void write(Replay::Recording recording, Done done);
    // Waits for every write asked for and hands every result back now (the program ends, or a
    // replay is about to be watched).
    void finish();

private:
    struct Written {
        std::optional<QString> name;
        std::string error;
        Done done;
    };
    void handBack();

    ReplayStore& m_store;
    std::mutex m_mutex;
    std::deque<Written> m_written; // not yet handed back
    // Its one thread keeps the writes in order; last, so that it is ended before the rest goes.
    QThreadPool m_thread;
};
