#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <vector>

// The games waiting to reach the board, one file each in a folder of the data folder, so
// that a game that ends while the board cannot be reached is sent later, after a restart
// too. An entry is written beside its final name and then renamed over it (never half a
// file), and nothing is followed through a symbolic link: the folder is opened as itself,
// and every entry in it as a plain file. The same game queued twice is one entry.
class BoardQueue {
public:
    struct Submission {
        QString name;
        QByteArray replay;
    };

    explicit BoardQueue(QString folder);
    // $XDG_DATA_HOME/rockfield/board-queue, as Qt finds it.
    static QString defaultFolder();
    const QString& folder() const { return m_folder; }

    // Keeps the game; its entry's key, or none with the reason.
    std::optional<QString> add(const Submission& submission, std::string& error);
    // The keys of the entries waiting, oldest first. A file half written by a copy that was
    // killed goes once it is leftoverSeconds old.
    std::vector<QString> pending() const;
    // An entry; none with the reason if it is gone or is not one this queue wrote.
    std::optional<Submission> read(const QString& key, std::string& error) const;
    // Removes an entry (gone already is no fault).
    bool remove(const QString& key, std::string& error);

    // What an entry holds at most: the board takes no larger replay.
    static constexpr qint64 largestReplay = 1024 * 1024;
    static constexpr int leftoverSeconds = 3600;

private:
    // The folder opened without following a link, made if it is missing; -1 with the reason.
    int openFolder(bool make, std::string& error) const;

    QString m_folder;
};
