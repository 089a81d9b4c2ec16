#include "Shell/Board/BoardQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Queue : public testing::Test {
protected:
    QString folder() const { return m_scratch.filePath(QStringLiteral("data/rockfield/board-queue")); }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    QTemporaryDir m_scratch;
};

const QByteArray replay = "rockfield-replay 1\nseed 7\ndraws 0\nnew\nend 10 0123456789abcdef\n";

TEST_F(Queue, AGameIsKeptWholeUntilRemovedAndTheSameGameIsOneEntry)
{
    BoardQueue queue(folder());
    std::string error;
    std::optional<QString> first = queue.add({ QStringLiteral("Ada\nLovelace"), replay }, error);
    ASSERT_TRUE(first) << error;
    std::optional<QString> again = queue.add({ QStringLiteral("Ada\nLovelace"), replay }, error);
    std::optional<QString> other = queue.add({ QStringLiteral("Grace"), replay }, error);
    ASSERT_TRUE(again && other) << error;
    EXPECT_EQ(*again, *first);
    EXPECT_NE(*other, *first);
    // Nothing of the writing is left beside the entries.
    EXPECT_EQ(files().size(), 2);

    // Another queue on the same folder (the next start) finds both.
    BoardQueue later(folder());
    std::vector<QString> waiting = later.pending();
    std::sort(waiting.begin(), waiting.end());
    ASSERT_EQ(waiting, (std::vector<QString> { std::min(*first, *other), std::max(*first, *other) }));
    std::optional<BoardQueue::Submission> read = later.read(*first, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->name, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(read->replay, replay);

    ASSERT_TRUE(later.remove(*first, error)) << error;
    ASSERT_TRUE(later.remove(*first, error)) << "gone already is no fault";
    EXPECT_EQ(later.pending(), std::vector<QString> { *other });
}

TEST_F(Queue, NothingIsWrittenOrReadThroughALink)
{
    // A link where an entry goes is replaced, and what it pointed to stays as it was.
    BoardQueue queue(folder());
    std::string error;
    std::optional<QString> key = queue.add({ QStringLiteral("Ada"), replay }, error);
    ASSERT_TRUE(key) << error;
    ASSERT_TRUE(queue.remove(*key, error));
    QString victim = m_scratch.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the player's own file\n");
    }
    QString entry = folder() + QLatin1Char('/') + *key + QStringLiteral(".queued");
    ASSERT_EQ(::symlink(victim.toLocal8Bit().constData(), entry.toLocal8Bit().constData()), 0);
    // A link is no entry while it stands there.
    EXPECT_TRUE(queue.pending().empty());
    EXPECT_FALSE(queue.read(*key, error));
    ASSERT_TRUE(queue.add({ QStringLiteral("Ada"), replay }, error)) << error;
    EXPECT_FALSE(QFileInfo(entry).isSymLink());
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the player's own file\n"));

    // The queue's folder as a link is refused outright.
    QString elsewhere = m_scratch.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    BoardQueue linked(m_scratch.filePath(QStringLiteral("linked")));
    ASSERT_EQ(::symlink(elsewhere.toLocal8Bit().constData(), linked.folder().toLocal8Bit().constData()), 0);
    EXPECT_FALSE(linked.add({ QStringLiteral("Ada"), replay }, error));
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST_F(Queue, WhatItDidNotWriteIsNoEntry)
{
    BoardQueue queue(folder());
    std::string error;
    ASSERT_TRUE(queue.add({ QStringLiteral("Ada"), replay }, error));
    const QString key(64, QLatin1Char('a'));
    {
        QFile foreign(folder() + QLatin1Char('/') + key + QStringLiteral(".queued"));
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        foreign.write("not a queue entry\n");
    }
    EXPECT_EQ(queue.pending().size(), 2u);
    EXPECT_FALSE(queue.read(key, error));
    EXPECT_NE(error.find("not one it wrote"), std::string::npos) << error;
    // A key is never a path.
    for (const char* bad : { "../victim", "", "AAAA", "x.queued" }) {
        EXPECT_FALSE(queue.read(QString::fromLatin1(bad), error)) << bad;
        EXPECT_FALSE(queue.remove(QString::fromLatin1(bad), error)) << bad;
    }
    // Half-written files of a copy that was killed go once they are old; a fresh one may be
    // another copy's, still being written.
    QString old = folder() + QLatin1Char('/') + QLatin1Char('.') + key + QStringLiteral(".queued.part-1");
    QString fresh = folder() + QLatin1Char('/') + QLatin1Char('.') + key + QStringLiteral(".queued.part-2");
    for (const QString& path : { old, fresh }) {
        QFile part(path);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write("rockfield-board-queue 1\nname A");
    }
    timespec times[2] = { { 0, UTIME_OMIT }, { std::time(nullptr) - BoardQueue::leftoverSeconds - 60, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, old.toLocal8Bit().constData(), times, 0), 0);
    EXPECT_EQ(queue.pending().size(), 2u);
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(fresh));
    // The board takes no larger replay, so none is kept.
    EXPECT_FALSE(queue.add({ QStringLiteral("Ada"), QByteArray(BoardQueue::largestReplay + 1, 'x') }, error));
    EXPECT_EQ(queue.pending().size(), 2u);
}

}
