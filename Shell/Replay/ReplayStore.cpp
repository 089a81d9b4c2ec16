#include "Shell/Replay/ReplayStore.h"

#include "Records/WholeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <algorithm>

ReplayStore::ReplayStore(QString folder)
    : m_folder(std::move(folder))
{
}

QString ReplayStore::defaultFolder()
{
    // Lower case, as the settings' folder is.
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/rockfield/replays");
}

std::optional<QString> ReplayStore::save(const std::string& text, std::string& error)
{
    if (m_folder.isEmpty()) {
        error = "there is no data folder";
        return std::nullopt;
    }
    if (!QDir().mkpath(m_folder)) {
        error = "cannot make the folder " + m_folder.toStdString();
        return std::nullopt;
    }
    // The time first, so that names sort as the games ended; the process and a count keep
    // two copies of the game, or two games in one second, apart.
    QString name = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))
        + QStringLiteral("-%1-%2.replay").arg(QCoreApplication::applicationPid()).arg(++m_made);
    if (!WholeFile::write(pathOf(name), text, error))
        return std::nullopt;
    return name;
}

void ReplayStore::prune(const QSet<QString>& kept, int newest)
{
    QDir folder(m_folder);
    QStringList names = folder.entryList({ QStringLiteral("*.replay") }, QDir::Files, QDir::Name);
    std::reverse(names.begin(), names.end());
    // Newest first after the reversal: with 13 files and newest 10, only the three oldest are
    // looked at, and those in kept stay.
    for (int i = newest; i < names.size(); ++i) {
        if (!kept.contains(names[i]))
            folder.remove(names[i]);
    }
}

QString ReplayStore::pathOf(const QString& fileName) const
{
    return m_folder + QLatin1Char('/') + fileName;
}
