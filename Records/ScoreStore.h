#pragma once

#include "Records/ScoreTable.h"

#include <QString>
#include <chrono>
#include <optional>
#include <string>

// The score table in the user's data folder, shared by every copy of the game running at
// once: each change is made under a lock, on the table as it stands on disk then, and the
// file is replaced whole (a kill or a full disk at any moment leaves the old table or the new
// one). A file that is not a whole table is never written over: it is set aside under a new
// name, with one line on standard error, and a new table begins. Reading needs no lock, and
// nothing here waits for one unless asked to.
class ScoreStore {
public:
    explicit ScoreStore(QString folder);
    // $XDG_DATA_HOME/rockfield, as Qt finds it.
    static QString defaultFolder();

    // Whether new scores can be kept: the folder exists or can be made, and is writable;
    // otherwise the reason.
    std::optional<std::string> problem() const;

    // The table as it stands (empty when there is none yet); none when it cannot be read now,
    // so that what it names is unknown.
    std::optional<ScoreTable> read();
    // The same, with an unreadable table shown as empty.
    ScoreTable load();

    enum class Added { Yes, Busy, No };
    // Adds the entry to the table on disk if no other copy is changing it at this moment
    // (Busy when one is, and nothing done); No with the reason when it cannot be written.
    Added tryAdd(const ScoreEntry& entry, std::string& error);
    // The same, waiting for another copy's change for at most the patience.
    bool add(const ScoreEntry& entry, std::string& error, std::chrono::milliseconds patience = std::chrono::seconds(10));

    // The name last typed, offered next time; empty for none.
    std::string lastName() const;
    bool setLastName(const std::string& name, std::string& error);

    QString tablePath() const;

private:
    // Reads the table; a bad file is set aside. The lock must be held.
    std::optional<ScoreTable> readOrSetAside(std::string& error);

    QString m_folder;
    bool m_saidUnreadable { false };
};
