/*
 * Gives tests real disk failures: a small tmpfs that can be filled or made read-only, and a limit
 * on file size. A forked child mounts the tmpfs in its own mount namespace and stays alive to hold
 * it; parent and child talk over two pipes, one byte each way. The parent works on the files
 * through the child's root under /proc, so the child must live as long as the disk is used.
 */
#include "tests/support/SmallDisk.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

std::unique_ptr<SmallDisk> SmallDisk::make(long kilobytes, std::string& why)
{
    std::unique_ptr<SmallDisk> disk(new SmallDisk());
    if (!disk->m_mountPoint.isValid()) {
        why = "no scratch folder";
        return nullptr;
    }
    int commands[2];
    int answers[2];
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    // Both strings are made before the fork, since building them allocates memory, which the child
    // must not do.
    QByteArray point = QFile::encodeName(disk->m_mountPoint.path());
    QByteArray options = "size=" + QByteArray::number(static_cast<qlonglong>(kilobytes)) + "k,mode=0777";
    pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here: the test may have threads.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        char answer = 'k';
        // The new namespace still shares mount events with the old one until its mounts are made
        // private; without that step the tmpfs could show up outside the child.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", point.constData(), "tmpfs", 0, options.constData()) != 0)
            answer = static_cast<char>(errno);
        (void)!::write(answers[1], &answer, 1);
        char command;
        while (answer == 'k' && ::read(commands[0], &command, 1) == 1) {
            answer = ::mount(nullptr, point.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0 ? 'k' : 'f';
            (void)!::write(answers[1], &answer, 1);
        }
        ::_exit(0);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    // Stored before the first answer is read, so that on a failed mount the destructor closes the
    // pipes and reaps the child.
    disk->m_child = child;
    disk->m_commands = commands[1];
    disk->m_answers = answers[0];
    char answer = 0;
    if (child < 0 || ::read(disk->m_answers, &answer, 1) != 1 || answer != 'k') {
        why = child < 0 ? std::strerror(errno) : std::string("cannot mount a tmpfs: ") + std::strerror(answer);
        return nullptr;
    }
    return disk;
}

SmallDisk::~SmallDisk()
{
    if (m_commands >= 0)
        ::close(m_commands);
    if (m_answers >= 0)
        ::close(m_answers);
    if (m_child > 0) {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
}

QString SmallDisk::path() const
{
    // For child 4242 and mount point /tmp/x this is /proc/4242/root/tmp/x. The plain /tmp/x is
    // just the empty folder in this process.
    return QStringLiteral("/proc/%1/root%2").arg(m_child).arg(m_mountPoint.path());
}

bool SmallDisk::ask(char command)
{
    char answer = 0;
    return ::write(m_commands, &command, 1) == 1 && ::read(m_answers, &answer, 1) == 1 && answer == 'k';
}

bool SmallDisk::makeReadOnly()
{
    return ask('r');
}

bool SmallDisk::fill(long leave)
{
    int fd = ::open(QFile::encodeName(path() + QStringLiteral("/filling")).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Byte by byte at the end, so that the last block is full too.
    char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    while (::write(fd, block, 1) > 0) {
    }
    // errno is looked at before lseek and ftruncate can change it: the writing must have stopped
    // for lack of space and for no other reason.
    bool full = errno == ENOSPC;
    off_t size = ::lseek(fd, 0, SEEK_END);
    // Cutting the file's end frees the bytes asked for; a file shorter than leave cannot give them
    // back, so the result is false.
    full = full && size >= leave && ::ftruncate(fd, size - leave) == 0;
    ::close(fd);
    return full;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    // SIGXFSZ kills the process by default, so it is ignored before the limit is lowered.
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_saved;
    // Lowering the soft limit alone lets the destructor raise it again without special rights.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_savedHandler);
}
