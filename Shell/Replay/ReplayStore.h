#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <string>

// The replays under the user's data folder (replays/ in it): each game's file written whole
// or not at all, and only the newest few kept, with every one the high-score table names.
class ReplayStore {
public:
    explicit ReplayStore(QString folder);
    // $XDG_DATA_HOME/rockfield/replays, as Qt finds it.
    static QString defaultFolder();

    // Writes a new replay; its file name, or none with the reason.
    std::optional<QString> save(const std::string& text, std::string& error);
    // Removes all but the newest replays, keeping those named (by file name).
    void prune(const QSet<QString>& kept, int newest = keptNewest);
    QString pathOf(const QString& fileName) const;
    const QString& folder() const { return m_folder; }

    static constexpr int keptNewest = 10;

private:
    QString m_folder;
    int m_made { 0 };
};
