/*
 * Measures, reads and writes whole files through POSIX descriptors, giving failures back as an
 * outcome or a string. Both readers share one opening step, which examines the descriptor rather
 * than the path, so the type and size checked belong to the very file then read. That step hands
 * on an open descriptor only with the outcome Read, and the caller must close it; otherwise the
 * outcome already says what went wrong. Later steps can only turn Read into a failure, and bytes
 * are kept only while it stands.
 */
#include "Platform/BoundedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opening without blocking: a FIFO with no writer would hold open() for ever.
int openForReading(const std::string& path, BoundedFile& file)
{
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        // ENOTDIR means that a parent in the path is not a folder, so nothing can exist there and
        // it counts as missing too.
        file.outcome = (errno == ENOENT || errno == ENOTDIR) ? BoundedFile::Outcome::Missing : BoundedFile::Outcome::Unreadable;
        file.reason = std::strerror(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        file.outcome = BoundedFile::Outcome::Unreadable;
        // The text is taken before close(), which may change errno.
        file.reason = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        file.outcome = BoundedFile::Outcome::NotRegular;
    } else {
        file.outcome = BoundedFile::Outcome::Read;
        file.device = status.st_dev;
        file.inode = status.st_ino;
        file.size = status.st_size;
        file.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
        return descriptor;
    }
    ::close(descriptor);
    return -1;
}

}

BoundedFile statBounded(const std::string& path, int64_t limit)
{
    BoundedFile file;
    int descriptor = openForReading(path, file);
    if (descriptor < 0)
        return file;
    ::close(descriptor);
    // The measured size stays in the result even when it is over the limit.
    if (file.size > limit)
        file.outcome = BoundedFile::Outcome::TooLarge;
    return file;
}

BoundedFile readBounded(const std::string& path, int64_t limit)
{
    BoundedFile file;
    int descriptor = openForReading(path, file);
    if (descriptor < 0)
        return file;
    if (file.size > limit) {
        file.outcome = BoundedFile::Outcome::TooLarge;
        ::close(descriptor);
        return file;
    }
    // An allocation that fails, here or as the buffer grows, is reported as TooLarge, and control
    // still reaches the close below.
    try {
        // One byte past the limit tells a file that grew since it was measured.
        file.bytes.resize(static_cast<size_t>(file.size) + 1);
        size_t have = 0;
        while (true) {
            // A full buffer does not mean the end of the file; only a read of 0 does. A 10-byte
            // file gets 11 bytes of room, so the second read can return 0 without growing.
            if (have == file.bytes.size()) {
                if (static_cast<int64_t>(have) > limit)
                    break;
                // The cap is one past the limit and have is at most the limit here, so the buffer
                // gains at least a byte and read() is never asked for 0, which would look like the
                // end. A file measured as 0 bytes that yields 1 grows to 4098, if the limit
                // allows.
                file.bytes.resize(std::min<size_t>(have * 2 + 4096, static_cast<size_t>(limit) + 1));
            }
            ssize_t got = ::read(descriptor, file.bytes.data() + have, file.bytes.size() - have);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                file.outcome = BoundedFile::Outcome::Unreadable;
                file.reason = std::strerror(errno);
                break;
            }
            if (got == 0)
                break;
            have += static_cast<size_t>(got);
        }
        if (file.outcome == BoundedFile::Outcome::Read && static_cast<int64_t>(have) > limit)
            file.outcome = BoundedFile::Outcome::TooLarge;
        file.bytes.resize(file.outcome == BoundedFile::Outcome::Read ? have : 0);
        // The count really read replaces the measured size, as the file may have changed in
        // between.
        file.size = static_cast<int64_t>(have);
    } catch (const std::bad_alloc&) {
        file.outcome = BoundedFile::Outcome::TooLarge;
        // Swapping with an empty string gives the memory back, which clear() need not do.
        std::string().swap(file.bytes);
    }
    ::close(descriptor);
    if (file.outcome != BoundedFile::Outcome::Read)
        std::string().swap(file.bytes);
    return file;
}

std::string BoundedFile::problem(int64_t limit) const
{
    switch (outcome) {
    case Outcome::Read:
        return {};
    case Outcome::Missing:
        return "does not exist";
    case Outcome::NotRegular:
        return "is not a regular file";
    case Outcome::TooLarge:
        return "is larger than the " + shownSize(limit) + " it may be";
    case Outcome::Unreadable:
        return "cannot be read" + (reason.empty() ? std::string() : ": " + reason);
    }
    return {};
}

std::string shownSize(int64_t bytes)
{
    // Only exact multiples take the larger unit, so nothing is rounded: 1572864 gives "1536 KB"
    // and 1500 gives "1500 bytes".
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    if (bytes >= (1 << 10) && bytes % (1 << 10) == 0)
        return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

std::string writeRegularFile(const std::string& path, const std::string& bytes)
{
    // Not truncated on opening: only once it is known to be a regular file.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    // A FIFO without a reader fails a non-blocking open for writing with ENXIO.
    if (descriptor < 0)
        return errno == ENXIO ? "it is not a regular file" : std::strerror(errno);
    struct stat status {};
    std::string failure;
    if (::fstat(descriptor, &status) != 0)
        failure = std::strerror(errno);
    else if (!S_ISREG(status.st_mode))
        failure = "it is not a regular file";
    else if (::ftruncate(descriptor, 0) != 0)
        failure = std::strerror(errno);
    // A write may take only part of the bytes, so each pass goes on from done. Empty input skips
    // the loop and leaves an empty file.
    for (size_t done = 0; failure.empty() && done < bytes.size();) {
        ssize_t wrote = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            failure = std::strerror(errno);
        else
            done += static_cast<size_t>(wrote);
    }
    // Some file systems report a failed write only on closing; an earlier failure keeps its own
    // message.
    if (::close(descriptor) != 0 && failure.empty())
        failure = std::strerror(errno);
    return failure;
}
