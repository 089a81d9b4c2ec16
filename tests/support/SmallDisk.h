#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>

// A tiny disk of the test's own: a tmpfs mounted in the mount namespace of a child process
// made for it, reached through that child's view of the files, so that it goes with the child
// whatever becomes of the test. Mounting needs the right to (root, as CI runs).
class SmallDisk {
public:
    // None, with the reason, where mounting is not allowed.
    static std::unique_ptr<SmallDisk> make(long kilobytes, std::string& why);
    ~SmallDisk();

    // The disk's top folder, as this process reaches it.
    QString path() const;
    // Writes a file until not a byte more goes in, then gives back the bytes to leave.
    bool fill(long leave = 0);
    // The disk mounted again read-only.
    bool makeReadOnly();

private:
    SmallDisk() = default;
    bool ask(char command);

    QTemporaryDir m_mountPoint;
    pid_t m_child { -1 };
    int m_commands { -1 };
    int m_answers { -1 };
};

// While it lives no file this process writes may grow past the limit: a write past it fails
// with EFBIG (SIGXFSZ is ignored meanwhile), as on a disk with a quota.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved {};
    void (*m_savedHandler)(int) { nullptr };
};
