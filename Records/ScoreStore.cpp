#include "Records/ScoreStore.h"

#include "Records/WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 longestFile = 64 * 1024;

// scores.lock, held by the copy that changes the table. The kernel's lock on the open file
// is the lock, so a copy that is killed lets go of it at once; the file is gone once its
// holder is done, and a holder checks that the file it locked is still the one named.
class TableLock {
public:
    enum class Outcome { Taken, Busy, Failed };

    explicit TableLock(const QString& path)
        : m_path(QFile::encodeName(path))
    {
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    ~TableLock()
    {
        if (m_fd < 0)
            return;
        ::unlink(m_path.constData());
        ::close(m_fd);
    }

    Outcome tryTake(std::string& error)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            if (fd < 0) {
                error = "cannot make the lock " + m_path.toStdString() + ": " + std::strerror(errno);
                return Outcome::Failed;
            }
            struct stat locked {};
            if (::fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode)) {
                ::close(fd);
                error = "the lock " + m_path.toStdString() + " is not a regular file";
                return Outcome::Failed;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                int why = errno;
                ::close(fd);
                if (why == EWOULDBLOCK)
                    return Outcome::Busy;
                error = "cannot lock " + m_path.toStdString() + ": " + std::strerror(why);
                return Outcome::Failed;
            }
            // Its holder may have let go and removed it between the open and the lock.
            struct stat named {};
            if (::stat(m_path.constData(), &named) == 0 && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
                m_fd = fd;
                return Outcome::Taken;
            }
            ::close(fd);
        }
        return Outcome::Busy;
    }

private:
    QByteArray m_path;
    int m_fd { -1 };
};

std::optional<ScoreTable> parse(const QByteArray& bytes, std::string& reason)
{
    ScoreTable::ReadResult read = ScoreTable::read(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (auto* table = std::get_if<ScoreTable>(&read))
        return *table;
    reason = std::get<std::string>(read);
    return std::nullopt;
}

bool taken(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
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
    if (!QDir().mkpath(m_folder))
        return "cannot make the folder " + m_folder.toStdString();
    QFileInfo folder(m_folder);
    if (!folder.isDir() || !folder.isWritable())
        return "cannot write in " + m_folder.toStdString();
    return std::nullopt;
}

std::optional<ScoreTable> ScoreStore::readOrSetAside(std::string& error)
{
    WholeFile::clearLeftovers(tablePath());
    WholeFile::Contents contents = WholeFile::read(tablePath(), longestFile);
    std::string reason;
    if (contents.state == WholeFile::Contents::State::Absent)
        return ScoreTable();
    if (contents.state == WholeFile::Contents::State::Unreadable) {
        reason = "it cannot be read as a file: " + contents.problem;
    } else if (std::optional<ScoreTable> table = parse(contents.bytes, reason)) {
        return table;
    }
    // Never written over: the file keeps its bytes under a name of its own, in its folder.
    const QString base = tablePath() + QStringLiteral(".bad-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    for (int n = 2; taken(aside); ++n)
        aside = base + QStringLiteral("~%1").arg(n);
    const QByteArray table = tablePath().toLocal8Bit();
    if (::rename(QFile::encodeName(tablePath()).constData(), QFile::encodeName(aside).constData()) == 0) {
        std::fprintf(stderr, "rockfield: the high-score table %s is not one (%s); it was set aside as %s\n", table.constData(), reason.c_str(),
            QFileInfo(aside).fileName().toLocal8Bit().constData());
        return ScoreTable();
    }
    const int why = errno;
    error = "the table " + tablePath().toStdString() + " is not one (" + reason + ") and cannot be set aside";
    if (!m_saidUnreadable) {
        m_saidUnreadable = true;
        std::fprintf(stderr, "rockfield: the high-score table %s is not one (%s) and cannot be set aside: %s; new scores are not kept\n",
            table.constData(), reason.c_str(), std::strerror(why));
    }
    return std::nullopt;
}

std::optional<ScoreTable> ScoreStore::read()
{
    if (m_folder.isEmpty())
        return ScoreTable();
    // What a killed save left needs no lock to go: its process is gone.
    WholeFile::clearLeftovers(tablePath());
    // A save replaces the file whole, so what is there is always a table of some copy's.
    WholeFile::Contents contents = WholeFile::read(tablePath(), longestFile);
    std::string reason;
    if (contents.state == WholeFile::Contents::State::Absent)
        return ScoreTable();
    if (contents.state == WholeFile::Contents::State::Read) {
        if (std::optional<ScoreTable> table = parse(contents.bytes, reason))
            return table;
    }
    // A bad file is set aside under the lock, unless another copy is at the table now.
    TableLock lock(m_folder + QStringLiteral("/scores.lock"));
    std::string error;
    if (!QFileInfo(m_folder).isWritable() || lock.tryTake(error) != TableLock::Outcome::Taken)
        return std::nullopt;
    return readOrSetAside(error);
}

ScoreTable ScoreStore::load()
{
    return read().value_or(ScoreTable());
}

ScoreStore::Added ScoreStore::tryAdd(const ScoreEntry& entry, std::string& error)
{
    if (std::optional<std::string> reason = problem()) {
        error = *reason;
        return Added::No;
    }
    TableLock lock(m_folder + QStringLiteral("/scores.lock"));
    switch (lock.tryTake(error)) {
    case TableLock::Outcome::Busy:
        return Added::Busy;
    case TableLock::Outcome::Failed:
        return Added::No;
    case TableLock::Outcome::Taken:
        break;
    }
    // As it stands now: another copy may have added its games since this one looked.
    std::optional<ScoreTable> table = readOrSetAside(error);
    if (!table)
        return Added::No;
    table->add(entry);
    return WholeFile::write(tablePath(), table->text(), error) ? Added::Yes : Added::No;
}

bool ScoreStore::add(const ScoreEntry& entry, std::string& error, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        switch (tryAdd(entry, error)) {
        case Added::Yes:
            return true;
        case Added::No:
            return false;
        case Added::Busy:
            break;
        }
        if (std::chrono::steady_clock::now() + pause > deadline) {
            error = "the table stayed locked by another copy of the game";
            return false;
        }
        // Another copy's change takes a few milliseconds.
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

std::string ScoreStore::lastName() const
{
    WholeFile::Contents contents = WholeFile::read(m_folder + QStringLiteral("/last-name"), 1024);
    if (contents.state != WholeFile::Contents::State::Read)
        return {};
    return ScoreTable::cleanName(std::string_view(contents.bytes.constData(), static_cast<size_t>(std::min<qint64>(contents.bytes.size(), 1024))));
}

bool ScoreStore::setLastName(const std::string& name, std::string& error)
{
    if (std::optional<std::string> reason = problem()) {
        error = *reason;
        return false;
    }
    return WholeFile::write(m_folder + QStringLiteral("/last-name"), name, error);
}
