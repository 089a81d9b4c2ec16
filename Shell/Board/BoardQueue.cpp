/*
 * Keeps unsent games as files named by a digest of their contents, so that they outlast the
 * process. Each operation opens the folder anew and works relative to that descriptor, which holds
 * it to one folder even if the path changes meanwhile. Entries appear by a rename, are listed by
 * age, and are then read and removed by the key that add() and pending() give out. The object
 * holds nothing but the path, so copies of it, such as the one BoardSharing hands to its writing
 * thread, share their state through the files alone.
 */
#include "Shell/Board/BoardQueue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

namespace {

// An entry is this line, then namePrefix with the name and a newline, then the replay's bytes up
// to the end of the file. add() and read() both build on these constants, so changing one makes
// entries already waiting unreadable.
const QByteArray header = QByteArrayLiteral("rockfield-board-queue 1\n");
const QByteArray namePrefix = QByteArrayLiteral("name ");
const QString suffix = QStringLiteral(".queued");

// This reads errno, so it has to run before any call that may change it; add() therefore calls it
// ahead of its clean-up unlinkat().
std::string reason(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Closes a descriptor at the end of its scope.
class Descriptor {
public:
    // A negative descriptor is accepted and never closed, so the result of a failed open can be
    // passed straight in and tested with get(). Copying is ruled out because two owners would
    // close the same number twice.
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// write() may take only part of the bytes, so the loop goes on from where it stopped. An
// interrupted call is repeated; a result of 0 counts as failure, as the loop might otherwise never
// end.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// A key is the hex digest this queue gives its entries, and nothing else: never a path.
bool isKey(const QString& key)
{
    // SHA-256 has 32 bytes, which toHex() writes as 64 lowercase digits. Neither a slash nor a dot
    // gets through, so a key cannot name anything outside the folder.
    return key.size() == 64 && std::all_of(key.begin(), key.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

}

BoardQueue::BoardQueue(QString folder)
    : m_folder(std::move(folder))
{
}

QString BoardQueue::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/rockfield/board-queue");
}

int BoardQueue::openFolder(bool make, std::string& error) const
{
    QByteArray path = m_folder.toLocal8Bit();
    if (make) {
        // The data folder above it is the player's own and may be a link; the queue is not.
        QString above = QFileInfo(m_folder).path();
        if (!QDir().mkpath(above)) {
            error = "cannot make " + above.toStdString();
            return -1;
        }
        // EEXIST is accepted whatever is there; the open below decides whether it is a real
        // folder. Mode 0700 keeps the queue to its owner.
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            error = reason(path.constData());
            return -1;
        }
    }
    // O_NOFOLLOW concerns only the last part of the path, so links further up still work. The
    // caller owns the descriptor returned.
    int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        error = errno == ELOOP || errno == ENOTDIR ? path.toStdString() + " is not a folder" : reason(path.constData());
    return fd;
}

std::optional<QString> BoardQueue::add(const Submission& submission, std::string& error)
{
    if (submission.replay.size() > largestReplay) {
        error = "the replay is larger than a board takes";
        return std::nullopt;
    }
    QByteArray name = submission.name.toUtf8();
    // The first newline after the name ends it in the file, so line breaks become spaces: a name
    // of two lines, "A" and "B", is kept as "A B".
    name.replace('\n', ' ').replace('\r', ' ');
    QByteArray text = header + namePrefix + name + '\n' + submission.replay;
    // The digest covers name and replay, so the same replay under another name is a separate
    // entry. As the name holds no newline by now, the joined text can be split in only one way.
    QString key = QString::fromLatin1(QCryptographicHash::hash(name + '\n' + submission.replay, QCryptographicHash::Sha256).toHex());

    Descriptor folder(openFolder(true, error));
    if (folder.get() < 0)
        return std::nullopt;
    QByteArray final = (key + suffix).toLatin1();
    // pending() knows an unfinished file by the leading dot and ".part-". The process id keeps two
    // running copies apart; within one process, adding the same game from two threads at once
    // would share this name, and BoardSharing limits its writing to one thread.
    QByteArray part = QByteArray(".") + final + ".part-" + QByteArray::number(static_cast<qint64>(::getpid()));
    ::unlinkat(folder.get(), part.constData(), 0);
    // O_EXCL fails on an existing name, which is why the unlinkat() above first clears what an
    // earlier process with the same id may have left.
    int fd = ::openat(folder.get(), part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = reason("the board queue");
        return std::nullopt;
    }
    // The contents are flushed to disk before the rename, so that after a power cut the final name
    // does not stand for missing data. The fsync() on the folder further down does the same for
    // the name itself.
    bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    // close() stands to the left of && so that it runs even when writing failed; its own failure
    // counts too.
    written = ::close(fd) == 0 && written;
    // The rename takes the place of whatever has the name, a link too, without following it.
    if (!written || ::renameat(folder.get(), part.constData(), folder.get(), final.constData()) != 0) {
        error = reason("the board queue");
        ::unlinkat(folder.get(), part.constData(), 0);
        return std::nullopt;
    }
    ::fsync(folder.get());
    return key;
}

std::vector<QString> BoardQueue::pending() const
{
    std::string error;
    Descriptor folder(openFolder(false, error));
    // A folder that is missing or cannot be opened counts as an empty queue; the reason is
    // dropped.
    if (folder.get() < 0)
        return {};
    // fdopendir() takes over the descriptor it is given and closedir() closes it. The duplicate
    // leaves folder open for fstatat() and unlinkat(), and keeps it from being closed twice.
    int listed = ::dup(folder.get());
    DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        return {};
    }
    std::vector<std::pair<timespec, QString>> found;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (dirent* entry = ::readdir(entries)) {
        QString file = QString::fromLocal8Bit(entry->d_name);
        // What a copy of the game left half written when it was killed goes once it is old
        // enough that no copy can be writing it still.
        if (file.startsWith(QLatin1Char('.')) && file.contains(QStringLiteral(".part-"))) {
            struct stat about {};
            // The age must exceed the limit: at 3600 seconds a part file stays, at 3601 it goes.
            if (::fstatat(folder.get(), entry->d_name, &about, AT_SYMLINK_NOFOLLOW) == 0 && now.tv_sec - about.st_mtim.tv_sec > leftoverSeconds)
                ::unlinkat(folder.get(), entry->d_name, 0);
            continue;
        }
        if (!file.endsWith(suffix) || !isKey(file.chopped(suffix.size())))
            continue;
        struct stat about {};
        // An entry that vanished since it was listed is passed over, and so is a link or a folder
        // with a fitting name.
        if (::fstatat(folder.get(), entry->d_name, &about, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(about.st_mode))
            continue;
        found.emplace_back(about.st_mtim, file.chopped(suffix.size()));
    }
    ::closedir(entries);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first.tv_sec != b.first.tv_sec)
            return a.first.tv_sec < b.first.tv_sec;
        if (a.first.tv_nsec != b.first.tv_nsec)
            return a.first.tv_nsec < b.first.tv_nsec;
        // The key settles equal times, so the order is the same at each call; BoardSharing sends
        // the first key.
        return a.second < b.second;
    });
    std::vector<QString> keys;
    for (auto& [when, key] : found)
        keys.push_back(std::move(key));
    return keys;
}

std::optional<BoardQueue::Submission> BoardQueue::read(const QString& key, std::string& error) const
{
    if (!isKey(key)) {
        error = "not an entry of the board queue";
        return std::nullopt;
    }
    Descriptor folder(openFolder(false, error));
    if (folder.get() < 0)
        return std::nullopt;
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer. The type is then
    // checked on the open descriptor, so it is the very file that will be read.
    Descriptor file(::openat(folder.get(), (key + suffix).toLatin1().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat about {};
    if (file.get() < 0 || ::fstat(file.get(), &about) != 0) {
        error = reason("the board queue's entry");
        return std::nullopt;
    }
    qint64 largest = header.size() + namePrefix.size() + 4096 + largestReplay;
    // The size is checked before resize() allocates that much memory.
    if (!S_ISREG(about.st_mode) || about.st_size > largest) {
        error = "the board queue's entry is not one it wrote";
        return std::nullopt;
    }
    QByteArray text;
    text.resize(static_cast<qsizetype>(about.st_size));
    qsizetype got = 0;
    while (got < text.size()) {
        ssize_t n = ::read(file.get(), text.data() + got, static_cast<size_t>(text.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    text.truncate(got);
    // The search starts behind the header, which ends in a newline of its own. With the header's
    // 24 bytes and the name "Ann", the newline is found at 32, the name is 32 - 24 - 5 = 3 bytes
    // long, and the replay starts at 33.
    qsizetype nameEnd = text.indexOf('\n', header.size());
    if (!text.startsWith(header) || nameEnd < 0 || text.mid(header.size(), namePrefix.size()) != namePrefix) {
        error = "the board queue's entry is not one it wrote";
        return std::nullopt;
    }
    Submission submission;
    submission.name = QString::fromUtf8(text.mid(header.size() + namePrefix.size(), nameEnd - header.size() - namePrefix.size()));
    submission.replay = text.mid(nameEnd + 1);
    return submission;
}

bool BoardQueue::remove(const QString& key, std::string& error)
{
    if (!isKey(key)) {
        error = "not an entry of the board queue";
        return false;
    }
    Descriptor folder(openFolder(false, error));
    if (folder.get() < 0)
        return false;
    // unlinkat() removes a link itself and not what it points to.
    if (::unlinkat(folder.get(), (key + suffix).toLatin1().constData(), 0) != 0 && errno != ENOENT) {
        error = reason("the board queue");
        return false;
    }
    return true;
}
