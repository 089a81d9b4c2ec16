#include "Shell/Replay/ReplayStore.h"
#include "Shell/Replay/ReplayWriter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <vector>

namespace {

Replay::Recording recordingOf(uint32_t seed)
{
    Replay::Recording recording;
    recording.seed = seed;
    recording.endTick = 100 + seed;
    recording.endDigest = 0x1234 + seed;
    return recording;
}

struct Handed {
    std::optional<QString> name;
    std::string error;
    bool onWindowsThread { false };
};

ReplayWriter::Done into(std::vector<Handed>& handed)
{
    return [&handed](const std::optional<QString>& name, const std::string& error) {
        handed.push_back({ name, error, QThread::currentThread() == QCoreApplication::instance()->thread() });
    };
}

}

// Games that end one after another: each replay is written whole and handed back later, on
// the window's thread, in the order the games ended; never inside the call that asked for it.
TEST(ReplayWriter, HandsBackEachReplayWrittenInOrderOnTheWindowsThread)
{
    QTemporaryDir home;
    ReplayStore store(home.filePath(QStringLiteral("replays")));
    std::vector<Handed> handed;
    {
        ReplayWriter writer(store);
        for (uint32_t seed = 1; seed <= 3; ++seed)
            writer.write(recordingOf(seed), into(handed));
        EXPECT_TRUE(handed.empty()) << "handed back inside the call";
        QDeadlineTimer limit(30'000);
        while (handed.size() < 3 && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ASSERT_EQ(handed.size(), 3u);
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const Handed& each = handed[seed - 1];
        EXPECT_TRUE(each.onWindowsThread);
        ASSERT_TRUE(each.name) << each.error;
        QFile file(store.pathOf(*each.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().toStdString(), Replay::write(recordingOf(seed))) << "game " << seed;
    }
    // Named as they ended: the names sort in that order.
    EXPECT_LT(*handed[0].name, *handed[1].name);
    EXPECT_LT(*handed[1].name, *handed[2].name);
}

// The program ends: every replay asked for is written, and handed back, before finish returns;
// one that cannot be written comes back with its reason.
TEST(ReplayWriter, FinishWritesAndHandsBackEverythingAtOnce)
{
    QTemporaryDir home;
    // A file where the folder would be: nothing can be written there.
    QFile blocker(home.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ReplayStore store(home.filePath(QStringLiteral("replays")));
    ReplayStore blocked(home.filePath(QStringLiteral("blocked")));
    std::vector<Handed> handed;
    std::vector<Handed> refused;
    ReplayWriter writer(store);
    ReplayWriter refusing(blocked);
    writer.write(recordingOf(7), into(handed));
    writer.write(recordingOf(8), into(handed));
    refusing.write(recordingOf(9), into(refused));
    writer.finish();
    refusing.finish();
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_TRUE(handed[0].name && handed[1].name);
    EXPECT_TRUE(QFile::exists(store.pathOf(*handed[1].name)));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_FALSE(refused[0].name);
    EXPECT_FALSE(refused[0].error.empty());
    // Nothing is handed back twice when the event loop comes back.
    QCoreApplication::processEvents();
    EXPECT_EQ(handed.size(), 2u);
    EXPECT_EQ(refused.size(), 1u);
}
