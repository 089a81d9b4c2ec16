/*
 * Keeps the score table and the last typed name as two files in one folder. Changing the table
 * means taking the lock file, reading what is on disk, inserting the entry and replacing the file,
 * all before the lock is let go. Nothing is cached between calls, so each load sees what other
 * running copies have saved. The text format and its checks belong to ScoreTable; here its
 * refusals become files set aside, and failures become an empty table or an error text.
 */
#include "ScoreStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdio>
#include <stdexcept>

namespace {

// With the one byte more that readSmallFile() takes, an oversized file arrives as 65537 bytes and
// ScoreTable::read() refuses it as too long, without the whole file being loaded.
constexpr qint64 longestFile = 64 * 1024;
constexpr int lockWaitMilliseconds = 5000;

// A regular file's bytes, at most the limit and one more: a bigger file is no table.
std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit)
{
    QFileInfo info(path);
    // A missing file gives empty bytes and no error; nullopt is kept for something that exists but
    // cannot be opened as a regular file.
    if (!info.exists())
        return QByteArray();
    if (!info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(limit + 1);
}

bool writeWhole(const QString& path, const std::string& text, std::string& error)
{
    // QSaveFile writes to a temporary file and renames it over the target in commit(). When a step
    // before that fails, the old file stays as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size())
        && file.commit())
        return true;
    error = "cannot write " + path.toStdString() + ": " + file.errorString().toStdString();
    return false;
}

}

ScoreStore::ScoreStore(QString folder)
    : m_folder(std::move(folder))
{
}

QString ScoreStore::defaultFolder()
{
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/rockfield");
}

QString ScoreStore::tablePath() const
{
    return m_folder + QStringLiteral("/scores.txt");
}

std::optional<std::string> ScoreStore::problem() const
{
    if (m_folder.isEmpty())
        return std::string("there is no data folder");
    // This check has an effect: it creates the folder when it is missing, so a caller that gets no
    // problem back can open the lock file there at once.
    if (!QDir().mkpath(m_folder))
        return "cannot make the folder " + m_folder.toStdString();
    QFileInfo folder(m_folder);
    if (!folder.isDir() || !folder.isWritable())
        return "cannot write in " + m_folder.toStdString();
    return std::nullopt;
}

ScoreTable ScoreStore::readOrSetAside()
{
    // Under the lock no save is under way: a half-written copy beside the table (scores.txt.
    // and six letters) is what a save killed before its end left behind.
    QDir folder(m_folder);
    for (const QString& name : folder.entryList({ QStringLiteral("scores.txt.??????") }, QDir::Files | QDir::Hidden)) {
        if (!name.startsWith(QStringLiteral("scores.txt.bad-")))
            folder.remove(name);
    }
    std::optional<QByteArray> bytes = readSmallFile(tablePath(), longestFile);
    std::string reason;
    if (!bytes) {
        reason = "it cannot be read as a file";
    } else if (bytes->isEmpty() && !QFileInfo::exists(tablePath())) {
        return ScoreTable();
    } else {
        ScoreTable::ReadResult read = ScoreTable::read(std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())));
        if (auto* table = std::get_if<ScoreTable>(&read))
            return *table;
        reason = std::get<std::string>(read);
    }
    // Never written over: the file keeps its bytes under a name of its own.
    QString aside = tablePath() + QStringLiteral(".bad-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = aside.section(QLatin1Char('~'), 0, 0) + QStringLiteral("~%1").arg(n);
    // QFile::rename() does not replace an existing file, so an earlier file set aside under the
    // same name is not lost.
    if (QFile::rename(tablePath(), aside)) {
        std::fprintf(stderr, "rockfield: the high-score table %s is not one (%s); it was set aside as %s\n", tablePath().toLocal8Bit().constData(),
            reason.c_str(), QFileInfo(aside).fileName().toLocal8Bit().constData());
    } else {
        std::fprintf(stderr, "rockfield: the high-score table %s is not one (%s) and cannot be set aside; scores are not kept\n",
            tablePath().toLocal8Bit().constData(), reason.c_str());
        // Returning an empty table here would let add() write over the bad file. The exception
        // makes add() fail and load() show an empty table.
        throw std::runtime_error("the table cannot be set aside");
    }
    return ScoreTable();
}

ScoreTable ScoreStore::load()
{
    if (problem())
        return ScoreTable();
    QLockFile lock(m_folder + QStringLiteral("/scores.lock"));
    if (!lock.tryLock(lockWaitMilliseconds)) {
        // Another copy holds it too long: the table is only read, as it stands.
        std::optional<QByteArray> bytes = readSmallFile(tablePath(), longestFile);
        if (!bytes)
            return ScoreTable();
        // Without the lock a bad table is not set aside, as that could move a file the other copy
        // is working on; it just counts as empty here.
        ScoreTable::ReadResult read = ScoreTable::read(std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())));
        auto* table = std::get_if<ScoreTable>(&read);
        return table ? *table : ScoreTable();
    }
    try {
        return readOrSetAside();
    } catch (const std::runtime_error&) {
        return ScoreTable();
    }
}

bool ScoreStore::add(const ScoreEntry& entry, std::string& error)
{
    if (std::optional<std::string> reason = problem()) {
        error = *reason;
        return false;
    }
    // The lock is released by the destructor on return, so it covers the read, the insertion and
    // the write. Letting go of it earlier could lose an entry saved by another copy in between.
    QLockFile lock(m_folder + QStringLiteral("/scores.lock"));
    if (!lock.tryLock(lockWaitMilliseconds)) {
        error = "the table stayed locked by another copy of the game";
        return false;
    }
    ScoreTable table;
    try {
        // As it stands now: another copy may have added its games since this one looked.
        table = readOrSetAside();
    } catch (const std::runtime_error& failure) {
        error = failure.what();
        return false;
    }
    // The result is not looked at: if other copies have meanwhile filled the table with better
    // games, the same ten entries are written back and the call still succeeds.
    table.add(entry);
    return writeWhole(tablePath(), table.text(), error);
}

std::string ScoreStore::lastName() const
{
    std::optional<QByteArray> bytes = readSmallFile(m_folder + QStringLiteral("/last-name"), 1024);
    if (!bytes)
        return {};
    // A name of 40 characters takes at most 160 bytes, well inside the 1024 kept here. cleanName()
    // drops whatever a cut or a foreign file leaves invalid.
    return ScoreTable::cleanName(std::string_view(bytes->constData(), static_cast<size_t>(std::min<qint64>(bytes->size(), 1024))));
}

void ScoreStore::setLastName(const std::string& name)
{
    // The error is dropped on purpose of the signature: a failed write only means that the older
    // name is offered next time.
    std::string error;
    if (!problem())
        writeWhole(m_folder + QStringLiteral("/last-name"), name, error);
}
