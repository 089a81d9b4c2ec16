#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

// The player's files that the game keeps (the score table, the settings, the last name, the
// replays), read and written whole. A write goes to a fresh file of the game's own beside the
// old one, every byte of it written and on the disk before it takes the old one's place, so a
// full disk or a kill leaves the old file as it was. Nothing is written through a link or
// into what is no regular file: those are the player's, and stay as they are.
namespace WholeFile {

struct Contents {
    enum class State { Absent, Read, Unreadable };
    State state { State::Absent };
    QByteArray bytes; // at most the limit and one byte more
    std::string problem; // why it is unreadable
};

// The regular file at the path (a link to one is followed: the player may keep it elsewhere);
// a pipe or a device is unreadable, and never held open.
Contents read(const QString& path, qint64 limit);

// Replaces the file at the path with these bytes; false with the reason, the old file as it was.
bool write(const QString& path, std::string_view bytes, std::string& error);

// Removes the fresh files that writes of this file left when they were killed (the process
// that made each is gone); nothing else is touched.
void clearLeftovers(const QString& path);

}
