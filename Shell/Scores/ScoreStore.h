#pragma once

#include "ScoreTable.h"

#include <QString>
#include <optional>
#include <string>

// The score table in the user's data folder, shared by every copy of the game running at
// once: each change is made under a lock, on the table as it stands on disk then, and the
// file is replaced whole (a kill at any moment leaves the old table or the new one). A file
// that is not a whole table is never written over: it is set aside under a new name, with
// one line on standard error, and a new table begins.
class ScoreStore {
public:
    explicit ScoreStore(QString folder);
    // $XDG_DATA_HOME/rockfield, as Qt finds it.
    static QString defaultFolder();

    // Whether scores can be kept at all: the folder exists or can be made, and is writable;
    // otherwise the reason.
    std::optional<std::string> problem() const;

    // The table as it stands (empty when there is none yet).
    ScoreTable load();
    // Adds the entry to the table on disk; false with the reason when it cannot be written.
    bool add(const ScoreEntry& entry, std::string& error);

    // The name last typed, offered next time; empty for none.
    std::string lastName() const;
    void setLastName(const std::string& name);

    QString tablePath() const;

private:
    // Reads the table; a bad file is set aside. The lock must be held.
    ScoreTable readOrSetAside();

    QString m_folder;
};
