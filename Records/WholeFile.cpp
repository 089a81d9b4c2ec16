/*
 * Reads and replaces whole files with POSIX calls, so that a reader finds the old contents or the
 * new and no mixture. write fills a file under a name from freshName in the target's own folder,
 * syncs it and renames it over the target. clearLeftovers later recognises such names and deletes
 * those whose process is gone. The form of the name is thus shared by freshPrefix, freshName and
 * the pattern in clearLeftovers, and has to change in all of them together.
 */
#include "Records/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ".scores.txt.saving-4711-Ab3xYz": hidden, and named after the file and the process that
// writes it, so that only a leftover of the game's own is ever taken for one.
QString freshPrefix(const QString& fileName)
{
    return QLatin1Char('.') + fileName + QStringLiteral(".saving-");
}

QString freshName(const QString& fileName)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString tail;
    // sizeof counts the terminating null, hence the minus one; bounded leaves out its upper limit,
    // so the index runs from 0 to 61.
    for (int i = 0; i < 6; ++i)
        tail += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
    return freshPrefix(fileName) + QString::number(::getpid()) + QLatin1Char('-') + tail;
}

std::string reason(int error)
{
    return std::strerror(error);
}

// A write may take only part of the bytes: if 4 of 10 go, the loop goes on with the other 6. On
// failure errno holds the reason for the caller.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, and the caller would report a stale one.
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}

namespace WholeFile {

Contents read(const QString& path, qint64 limit)
{
    Contents contents;
    QByteArray name = QFile::encodeName(path);
    // Contents starts as Absent, so a missing file returns it unchanged; every other failure comes
    // through here. The bytes count only in the state Read.
    auto unreadable = [&](const std::string& why) {
        contents.state = Contents::State::Unreadable;
        contents.problem = why;
        return contents;
    };
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return errno == ENOENT ? contents : unreadable(reason(errno));
    // Never opened: a pipe would hold the game up, a device may do anything.
    if (!S_ISREG(info.st_mode))
        return unreadable("it is not a regular file");
    // O_NONBLOCK keeps the open from waiting if a pipe has taken the file's place since the check,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? contents : unreadable(reason(errno));
    // What was opened may have been put there since it was looked at.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return unreadable("it is not a regular file");
    }
    // The extra byte shows a file that is too long: with a limit of 100, a file of 100 bytes gives
    // 100 and a longer one gives 101.
    contents.bytes.resize(static_cast<qsizetype>(limit + 1));
    qint64 filled = 0;
    while (filled < limit + 1) {
        ssize_t got = ::read(fd, contents.bytes.data() + filled, static_cast<size_t>(limit + 1 - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first, because close may change errno.
            int error = errno;
            ::close(fd);
            return unreadable(reason(error));
        }
        if (got == 0)
            break;
        filled += got;
    }
    ::close(fd);
    contents.bytes.resize(static_cast<qsizetype>(filled));
    contents.state = Contents::State::Read;
    return contents;
}

bool write(const QString& path, std::string_view bytes, std::string& error)
{
    QFileInfo target(path);
    QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    auto failed = [&](const std::string& why) {
        error = "cannot write " + path.toStdString() + ": " + why;
        return false;
    };
    struct stat old {};
    // lstat looks at the link itself; stat would follow it, and the link test below could not
    // succeed.
    bool replacing = ::lstat(targetName.constData(), &old) == 0;
    if (!replacing && errno != ENOENT)
        return failed(reason(errno));
    if (replacing && S_ISLNK(old.st_mode))
        return failed("it is a link, which is left as it is");
    if (replacing && !S_ISREG(old.st_mode))
        return failed("it is not a regular file, and is left as it is");

    QByteArray freshPath;
    int fd = -1;
    // O_EXCL refuses a name that exists, and then another is tried; any other error ends the
    // attempt at once. The same folder is used because rename does not work across file systems.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        freshPath = QFile::encodeName(target.absolutePath() + QLatin1Char('/') + freshName(target.fileName()));
        fd = ::open(freshPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failed(reason(errno));
    }
    if (fd < 0)
        return failed(reason(EEXIST));
    // The new file as private as the old one was.
    if (replacing)
        ::fchmod(fd, old.st_mode & 07777);
    // Every byte written and on the disk before the old file goes: a full disk may only say so
    // when the data is put there.
    bool whole = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Kept before close can overwrite it; it means something only when whole is false.
    int writeError = errno;
    // A failed close counts as a failed write, but does not hide an earlier error.
    if (::close(fd) != 0 && whole) {
        whole = false;
        writeError = errno;
    }
    // The rename is tried only for a complete file. If whole is still true inside, the rename
    // failed, and its errno is taken before unlink can change it.
    if (!whole || ::rename(freshPath.constData(), targetName.constData()) != 0) {
        if (whole)
            writeError = errno;
        ::unlink(freshPath.constData());
        return failed(reason(writeError));
    }
    // The new name on the disk too; a folder that cannot say so has still taken it.
    int folder = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void clearLeftovers(const QString& path)
{
    QFileInfo target(path);
    QDir folder = target.absoluteDir();
    // Nine digits at most, so the number fits a 32-bit pid_t.
    static const QRegularExpression tail(QStringLiteral("^(\\d{1,9})-[A-Za-z0-9]{6}$"));
    const QString prefix = freshPrefix(target.fileName());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix))
            continue;
        QRegularExpressionMatch match = tail.match(name.mid(prefix.size()));
        if (!match.hasMatch())
            continue;
        pid_t writer = static_cast<pid_t>(match.captured(1).toLong());
        // Signal 0 sends nothing and only asks whether the process exists. Success means it runs,
        // and an error such as EPERM that it may; ESRCH alone says it is gone. A number since
        // reused by another process merely keeps the file longer.
        if (writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        struct stat info {};
        QByteArray leftover = QFile::encodeName(folder.filePath(name));
        if (::lstat(leftover.constData(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(leftover.constData());
    }
}

}
