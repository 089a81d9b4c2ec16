/*
 * Checks the platform layer: reference counts and the autorelease pool, timers under a run loop
 * with virtual time, random numbers, sounds, resource lookup and event observers. Many tests
 * compare a log, into which Probe writes when freed and Ticker when fired, with the exact order
 * expected. Time moves when a test calls advanceBy, in nanoseconds, so firings are repeatable. The
 * Objects fixture drains the pool and counts live objects before and after a test, so a forgotten
 * release fails the test that made it.
 */
#include "Platform/Bundle.h"
#include "Platform/EventObserver.h"
#include "Platform/Image.h"
#include "Platform/Object.h"
#include "Platform/Random.h"
#include "Platform/Sound.h"
#include "Platform/Timer.h"
#include "Platform/View.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Writes its name to a log when it is freed, and may autorelease another object then.
class Probe : public Object {
public:
    Probe(std::vector<std::string>& log, std::string name, Object* autoreleaseWhenFreed = nullptr)
        : m_log(log)
        , m_name(std::move(name))
        , m_then(autoreleaseWhenFreed)
    {
    }

protected:
    // Protected, so a Probe cannot live on the stack or be deleted directly by a test: it has to
    // be made with new and goes when its last reference is released.
    ~Probe() override
    {
        m_log.push_back(m_name);
        // This can add to the pool while the pool is being drained, which is the case the test
        // with first, middle and last is built on.
        if (m_then)
            m_then->autorelease();
    }

private:
    // Held by reference, so the log must outlive the probe.
    std::vector<std::string>& m_log;
    std::string m_name;
    // Not retained here: the autorelease uses up the reference its creator holds, so the test that
    // passes an object in must not release it as well.
    Object* m_then;
};

// The target of a timer: notes the virtual time of every firing and what the pool held then.
struct Ticker {
    Ticker(ManualRunLoop& loop, std::vector<std::string>& log, std::string name, size_t invalidateOnFiring = 0)
        : loop(loop)
        , log(log)
        , name(std::move(name))
        , invalidateOnFiring(invalidateOnFiring)
    {
    }

    ManualRunLoop& loop;
    std::vector<std::string>& log;
    std::string name;
    // Zero means no invalidation, because times already holds at least one entry when the two are
    // compared.
    size_t invalidateOnFiring { 0 };
    std::vector<int64_t> times;
    std::vector<size_t> pendingAtFiring;

    // Reads the pool's count before adding a probe of its own, so an entry shows what earlier
    // firings left behind and not what this one adds.
    void tick(Timer* timer)
    {
        pendingAtFiring.push_back(AutoreleasePool::pendingCount());
        times.push_back(loop.now());
        log.push_back(name);
        // Freed when the run loop drains the pool after this firing.
        (new Probe(log, name + " probe"))->autorelease();
        // Counts from 1, since this firing's time is already in the list: with 2, the timer is
        // invalidated from inside its second firing.
        if (times.size() == invalidateOnFiring)
            timer->invalidate();
    }
};

// Nanoseconds in a millisecond: an interval of 0.03 seconds is 30 * ms, or 30,000,000.
constexpr int64_t ms = 1'000'000;

}

// Every test leaves the pool empty and frees all it made.
class Objects : public testing::Test {
protected:
    Objects()
    {
        // Drained before counting: an object still pending from earlier would be in m_before, then
        // be freed during the test and upset the comparison at the end.
        AutoreleasePool::drain();
        m_before = Object::liveObjects();
    }
    ~Objects() override
    {
        // Whatever the test left in the pool has to go before the count, or objects merely waiting
        // for a drain would be reported as outliving the test.
        AutoreleasePool::drain();
        Random::clearQueue();
        // Shared sounds stay referenced as long as their output is set, so it is taken away before
        // the live objects are counted.
        Sound::setOutput(nullptr);
        EXPECT_EQ(Object::liveObjects(), m_before) << "objects outlived the test";
    }

    // As a member it still exists while the destructor's body drains the pool, so probes freed
    // that late can write to it.
    std::vector<std::string> m_log;
    int64_t m_before { 0 };
};

// The creator starts with one reference. The retain makes it 2, the first release brings it back
// to 1 and logs nothing, and the second frees the probe. After that just the log and the live
// count are read, as the pointer is dead.
TEST_F(Objects, LastReleaseFreesTheObject)
{
    auto* probe = new Probe(m_log, "probe");
    EXPECT_EQ(probe->retainCount(), 1);
    EXPECT_EQ(Object::liveObjects(), m_before + 1);
    EXPECT_EQ(probe->retain(), probe);
    EXPECT_EQ(probe->retainCount(), 2);
    probe->release();
    EXPECT_EQ(probe->retainCount(), 1);
    EXPECT_TRUE(m_log.empty());
    probe->release();
    EXPECT_EQ(m_log, (std::vector<std::string> { "probe" }));
    EXPECT_EQ(Object::liveObjects(), m_before);
}

// The probe has two references and is put in the pool twice, so the pool holds two entries for one
// object. The drain takes the count from 2 to 0, which frees it once.
TEST_F(Objects, AutoreleasedObjectLivesUntilThePoolDrains)
{
    auto* probe = new Probe(m_log, "probe");
    probe->retain();
    EXPECT_EQ(probe->autorelease(), probe);
    probe->autorelease();
    EXPECT_EQ(probe->retainCount(), 2) << "the count drops only when the pool drains";
    EXPECT_EQ(AutoreleasePool::pendingCount(), 2u);
    EXPECT_TRUE(m_log.empty());
    AutoreleasePool::drain();
    EXPECT_EQ(m_log, (std::vector<std::string> { "probe" })) << "each autorelease gives up one reference";
    EXPECT_EQ(AutoreleasePool::pendingCount(), 0u);
}

TEST_F(Objects, DrainAlsoReleasesWhatDeallocationsAutoreleaseDuringIt)
{
    // Made from last to first because each probe needs the pointer of the one it autoreleases.
    // Only first is put in the pool by the test; freeing it adds middle, and freeing middle adds
    // last, so a drain that handled just its starting entries would stop after first.
    auto* last = new Probe(m_log, "last");
    auto* middle = new Probe(m_log, "middle", last);
    auto* first = new Probe(m_log, "first", middle);
    first->autorelease();
    AutoreleasePool::drain();
    EXPECT_EQ(m_log, (std::vector<std::string> { "first", "middle", "last" }));
    EXPECT_EQ(AutoreleasePool::pendingCount(), 0u);
}

TEST_F(Objects, RefAdoptsTheCreatorsReferenceOrTakesItsOwn)
{
    auto* adopted = new Probe(m_log, "adopted");
    {
        // adopt takes over the creator's reference and leaves the count at 1, so the end of this
        // block frees the probe and the test must not release it.
        auto ref = Ref<Probe>::adopt(adopted);
        EXPECT_EQ(adopted->retainCount(), 1);
        EXPECT_EQ(ref.get(), adopted);
    }
    EXPECT_EQ(m_log, (std::vector<std::string> { "adopted" }));

    auto* shared = new Probe(m_log, "shared");
    {
        // The constructor adds a reference of its own, so the creator's stays with the test and is
        // given up by the release after the block.
        Ref<Probe> ref(shared);
        EXPECT_EQ(shared->retainCount(), 2);
        Ref<Probe> copy = ref;
        EXPECT_EQ(shared->retainCount(), 3);
        Ref<Probe> moved = std::move(copy);
        EXPECT_EQ(shared->retainCount(), 3) << "a move hands the reference over";
        EXPECT_FALSE(copy);

        auto* other = new Probe(m_log, "other");
        Ref<Probe> second = Ref<Probe>::adopt(other);
        // second held the only reference to other, so that probe is freed here. The four
        // references to shared are now those of the creator, ref, moved and second.
        second = ref;
        EXPECT_EQ(m_log.back(), "other") << "assignment gives up the old object";
        EXPECT_EQ(shared->retainCount(), 4);
        second = nullptr;
        EXPECT_EQ(shared->retainCount(), 3);
    }
    // ref and moved each gave one up at the end of the block, taking the count from 3 to 1; copy
    // and second were already empty.
    EXPECT_EQ(shared->retainCount(), 1);
    shared->release();
    EXPECT_EQ(m_log.back(), "shared");
}

TEST_F(Objects, RepeatingTimerFiresOnEveryIntervalOfVirtualTime)
{
    ManualRunLoop loop;
    Ticker ticker { loop, m_log, "tick" };
    // The pointer returned is not the test's to release: the run loop keeps the timer alive, so it
    // may be used until the timer is invalidated or has fired for the last time.
    Timer* timer = Timer::scheduledTimerWithTimeInterval(0.03, &ticker, &Ticker::tick, nullptr, true);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->intervalNanoseconds(), 30 * ms);
    // One long step delivers three firings. now() gives the due time of each while it runs, so the
    // ticker notes 30, 60 and 90 ms and not 90 three times.
    loop.advanceBy(90 * ms);
    EXPECT_EQ(ticker.times, (std::vector<int64_t> { 30 * ms, 60 * ms, 90 * ms }));
    EXPECT_EQ(loop.firings(), 3);
    EXPECT_EQ(loop.now(), 90 * ms);
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(Objects, FiringDueAtTheInstantReachedIsDeliveredOnce)
{
    ManualRunLoop loop;
    Ticker ticker { loop, m_log, "tick" };
    Timer::scheduledTimerWithTimeInterval(0.03, &ticker, &Ticker::tick, nullptr, true);
    // Stops one nanosecond short of the first firing, at 29,999,999; the next step of 1 lands on
    // it exactly and has to deliver it.
    loop.advanceBy(30 * ms - 1);
    EXPECT_TRUE(ticker.times.empty());
    loop.advanceBy(1);
    EXPECT_EQ(ticker.times, (std::vector<int64_t> { 30 * ms }));
    // A step of no length at the instant of a firing must not deliver it again, and neither may
    // the following step, which ends at 59,999,999.
    loop.advanceBy(0);
    loop.advanceBy(30 * ms - 1);
    EXPECT_EQ(ticker.times.size(), 1u);
    loop.advanceBy(1);
    EXPECT_EQ(ticker.times, (std::vector<int64_t> { 30 * ms, 60 * ms }));
}

TEST_F(Objects, TimersFireInTimeOrder)
{
    ManualRunLoop loop;
    Ticker fast { loop, m_log, "fast" };
    Ticker slow { loop, m_log, "slow" };
    Timer::scheduledTimerWithTimeInterval(0.03, &fast, &Ticker::tick, nullptr, true);
    Timer::scheduledTimerWithTimeInterval(0.05, &slow, &Ticker::tick, nullptr, true);
    // The due times merge to 30 fast, 50 slow, 60 fast, 90 fast and 100 slow. Running one timer
    // through the whole step before the other would give the same times but the wrong order in the
    // shared log.
    loop.advanceBy(100 * ms);
    EXPECT_EQ(fast.times, (std::vector<int64_t> { 30 * ms, 60 * ms, 90 * ms }));
    EXPECT_EQ(slow.times, (std::vector<int64_t> { 50 * ms, 100 * ms }));
    // The log also holds the entries of the freed probes, such as "fast probe", which are left out
    // here.
    std::vector<std::string> order;
    for (const std::string& entry : m_log)
        if (entry.find("probe") == std::string::npos)
            order.push_back(entry);
    EXPECT_EQ(order, (std::vector<std::string> { "fast", "slow", "fast", "fast", "slow" }));
}

TEST_F(Objects, TimerInvalidatedInsideItsFiringStopsAndIsFreed)
{
    ManualRunLoop loop;
    Ticker ticker { loop, m_log, "tick", 2 };
    Timer::scheduledTimerWithTimeInterval(0.03, &ticker, &Ticker::tick, nullptr, true);
    EXPECT_EQ(loop.timerCount(), 1u);
    // Goes far past the second firing at 60 ms, so a timer that survived its own invalidation
    // would show as extra times up to 300 ms.
    loop.advanceBy(300 * ms);
    EXPECT_EQ(ticker.times, (std::vector<int64_t> { 30 * ms, 60 * ms }));
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_EQ(loop.firings(), 2);
    EXPECT_EQ(Object::liveObjects(), m_before) << "the run loop held the timer's only reference";
}

TEST_F(Objects, PoolIsDrainedAfterEachFiring)
{
    ManualRunLoop loop;
    Ticker ticker { loop, m_log, "tick" };
    Timer* timer = Timer::scheduledTimerWithTimeInterval(0.03, &ticker, &Ticker::tick, nullptr, true);
    loop.advanceBy(90 * ms);
    // If the pool were drained only at the end of advanceBy, these counts would climb from firing
    // to firing and the probes' entries would all follow the last tick.
    EXPECT_EQ(ticker.pendingAtFiring, (std::vector<size_t> { 0, 0, 0 })) << "the previous firing's probe was released before the next";
    EXPECT_EQ(m_log, (std::vector<std::string> { "tick", "tick probe", "tick", "tick probe", "tick", "tick probe" }));
    EXPECT_EQ(AutoreleasePool::pendingCount(), 0u);
    timer->invalidate();
}

TEST_F(Objects, OneShotTimerFiresOnceAndLetsGoOfItsUserInfo)
{
    ManualRunLoop loop;
    Ticker ticker { loop, m_log, "tick" };
    auto* info = new Probe(m_log, "info");
    Timer* timer = Timer::scheduledTimerWithTimeInterval(0.05, &ticker, &Ticker::tick, info, false);
    EXPECT_EQ(timer->userInfo(), info);
    // One reference is the test's and one the timer's. The timer fires at 50 ms and is gone after
    // the step, so its pointer must not be used below.
    EXPECT_EQ(info->retainCount(), 2);
    loop.advanceBy(200 * ms);
    EXPECT_EQ(ticker.times, (std::vector<int64_t> { 50 * ms }));
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_EQ(info->retainCount(), 1) << "the freed timer gave up its user info";
    info->release();
}

TEST_F(Objects, ZeroIntervalStillLeavesTimeBetweenFirings)
{
    ManualRunLoop loop;
    Ticker ticker { loop, m_log, "tick" };
    Timer* timer = Timer::scheduledTimerWithTimeInterval(0.0, &ticker, &Ticker::tick, nullptr, true);
    // Ten firings in 1 ms are 0.1 ms, or 100,000 nanoseconds, apart. With no least interval the
    // next due time would not move on, and advanceBy could not get past that instant.
    loop.advanceBy(1 * ms);
    EXPECT_EQ(ticker.times.size(), 10u) << "a tenth of a millisecond apart at the most";
    timer->invalidate();
}

TEST_F(Objects, TimersNeedARunLoop)
{
    {
        ManualRunLoop loop;
        // Making a ManualRunLoop makes it the current one, which is how the timer finds its loop
        // without being given it; its destruction leaves no current loop.
        EXPECT_EQ(RunLoop::current(), &loop);
        Ticker ticker { loop, m_log, "tick" };
        Timer::scheduledTimerWithTimeInterval(0.03, &ticker, &Ticker::tick, nullptr, true);
    } // the run loop invalidates what it still holds
    EXPECT_EQ(RunLoop::current(), nullptr);
    EXPECT_EQ(Object::liveObjects(), m_before);
    int calls = 0;
    // Ticker cannot serve as the target here because it needs a loop to refer to.
    struct Counter {
        int& calls;
        void tick(Timer*) { ++calls; }
    } counter { calls };
    EXPECT_EQ(Timer::scheduledTimerWithTimeInterval(0.03, &counter, &Counter::tick, nullptr, true), nullptr);
}

TEST_F(Objects, RandomGivesQueuedValuesFirstThenTheGenerators)
{
    Random::srand(20260101);
    int32_t first = Random::rand();
    int32_t second = Random::rand();
    // The same seed restarts the sequence. The three queued values are then handed out in the
    // order given, across both calls of queue, and use up nothing of the generator: the fourth
    // call returns first.
    Random::srand(20260101);
    Random::queue({ 5, 6 });
    Random::queue({ 7 });
    EXPECT_EQ(Random::queuedCount(), 3u);
    EXPECT_EQ(Random::rand(), 5);
    EXPECT_EQ(Random::rand(), 6);
    EXPECT_EQ(Random::rand(), 7);
    EXPECT_EQ(Random::queuedCount(), 0u);
    EXPECT_EQ(Random::rand(), first);
    EXPECT_EQ(Random::rand(), second);

    Random::queue({ 1, 2, 3 });
    Random::clearQueue();
    EXPECT_EQ(Random::queuedCount(), 0u);
}

// A recording names a game's start by the seed and the draws taken since: skipping that many
// must land on the same next value, and queued values are no draws of the generator.
TEST_F(Objects, RandomCountsTheDrawsSinceItsSeedAndSkipsToTheSamePlace)
{
    Random::srand(77);
    Random::rand();
    Random::queue({ 9 });
    EXPECT_EQ(Random::rand(), 9);
    // With the draw before the queued 9 these make three draws of the generator, though rand was
    // called four times.
    Random::rand();
    Random::rand();
    EXPECT_EQ(Random::seed(), 77u);
    EXPECT_EQ(Random::drawsSinceSeed(), 3u);
    // The fourth draw after the seed is what a fresh seed followed by skip(3) has to give next.
    int32_t next = Random::rand();

    Random::srand(77);
    EXPECT_EQ(Random::drawsSinceSeed(), 0u);
    Random::skip(3);
    EXPECT_EQ(Random::drawsSinceSeed(), 3u);
    EXPECT_EQ(Random::rand(), next);
}

TEST_F(Objects, SoundsNeedAnOutput)
{
    Sound::setOutput(nullptr);
    EXPECT_EQ(Sound::soundNamed("Pop"), nullptr);
}

TEST_F(Objects, EachNameHasOneSharedSoundAndPlaysAreRecorded)
{
    SoundRecorder recorder;
    Sound::setOutput(&recorder);
    Sound* pop = Sound::soundNamed("Pop");
    ASSERT_NE(pop, nullptr);
    // The same pointer comes back for the same name and the test releases none of them: the shared
    // sounds hold the references.
    EXPECT_EQ(Sound::soundNamed("Pop"), pop);
    Sound* bonk = Sound::soundNamed("Bonk");
    ASSERT_NE(bonk, nullptr);
    EXPECT_NE(bonk, pop);
    EXPECT_EQ(pop->name(), "Pop");
    EXPECT_TRUE(pop->play());
    EXPECT_TRUE(bonk->play());
    EXPECT_TRUE(pop->play());
    EXPECT_EQ(recorder.played(), (std::vector<std::string> { "Pop", "Bonk", "Pop" }));
}

namespace {

// Knows only the sounds it is given.
class PartialOutput : public SoundOutput {
public:
    // A false result makes Sound::soundNamed return null for that name.
    bool load(const std::string& name) override { return name == "Glass"; }
    bool play(const std::string& name) override
    {
        m_played.push_back(name);
        return true;
    }
    std::vector<std::string> m_played;
};

}

TEST_F(Objects, MissingSoundIsNoneAndAKeptSoundFallsSilentWithoutOutput)
{
    PartialOutput output;
    Sound::setOutput(&output);
    EXPECT_EQ(Sound::soundNamed("Basso"), nullptr);
    // Asked a second time to show that the failed load left no shared sound behind under this
    // name.
    EXPECT_EQ(Sound::soundNamed("Basso"), nullptr);
    Sound* glass = Sound::soundNamed("Glass");
    ASSERT_NE(glass, nullptr);
    // Without this reference the sound would be freed when the output is taken away, and the calls
    // below would use a dead pointer.
    glass->retain();
    Sound::setOutput(nullptr);
    EXPECT_FALSE(glass->play());
    EXPECT_TRUE(output.m_played.empty());
    EXPECT_EQ(glass->retainCount(), 1) << "the shared sounds were given up with their output";
    glass->release();
}

struct LookupCase {
    const char* name;
    const char* resource;
    const char* type;
    const char* file; // empty when nothing is to be found
    // GoogleTest finds this function by argument type and prints the row's name in place of its
    // raw bytes.
    friend void PrintTo(const LookupCase& row, std::ostream* out) { *out << row.name; }
};

// A resource folder of the test's own: a.tiff, sub/b.tiff, and a folder named folder.tiff.
class BundleLookup : public Objects, public testing::WithParamInterface<LookupCase> {
protected:
    // The main bundle is shared by the whole program, so its path is remembered before it is
    // pointed at the temporary folder.
    BundleLookup()
        : m_previous(Bundle::mainBundle()->resourcePath())
    {
        QDir folder(m_folder.path());
        folder.mkpath("sub");
        folder.mkpath("folder.tiff");
        for (const char* file : { "a.tiff", "sub/b.tiff" }) {
            // Opening for writing creates an empty file, closed as made goes out of scope. The
            // lookup needs the file to exist, not to have contents.
            QFile made(folder.filePath(file));
            EXPECT_TRUE(made.open(QIODevice::WriteOnly));
        }
        Bundle::mainBundle()->setResourcePath(m_folder.path().toStdString());
    }
    // Runs before the members are destroyed, so the bundle has its old path back before
    // QTemporaryDir deletes the folder.
    ~BundleLookup() override { Bundle::mainBundle()->setResourcePath(m_previous); }

    QTemporaryDir m_folder;
    std::string m_previous;
};

TEST_P(BundleLookup, FindsOnlyFilesThatLieInTheResourceFolder)
{
    const LookupCase& row = GetParam();
    std::string path = Bundle::mainBundle()->pathForResource(row.resource, row.type);
    if (*row.file)
        EXPECT_EQ(path, m_folder.path().toStdString() + "/" + row.file);
    else
        EXPECT_EQ(path, "");
}

// sub/b.tiff does exist, so its row shows that a name with a slash is refused and not merely
// missing. The Folder row likewise names something that exists but is no file.
INSTANTIATE_TEST_SUITE_P(Names, BundleLookup,
    testing::Values(LookupCase { "NameAndType", "a", "tiff", "a.tiff" }, LookupCase { "WholeNameWithoutType", "a.tiff", "", "a.tiff" },
        LookupCase { "MissingName", "missing", "tiff", "" }, LookupCase { "WrongType", "a", "png", "" },
        LookupCase { "NameWithoutItsType", "a", "", "" }, LookupCase { "NameWithASlash", "sub/b", "tiff", "" },
        LookupCase { "NameLeavingTheFolder", "../a", "tiff", "" }, LookupCase { "Folder", "folder", "tiff", "" },
        LookupCase { "EmptyName", "", "tiff", "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Objects, GamesResourcesAreFoundInTheProgramsBundle)
{
    Bundle* bundle = Bundle::bundleForClass(*this);
    for (auto [name, type] : { std::pair { "roid", "tiff" }, { "shot", "tiff" }, { "ship", "tiff" }, { "backdrop.tiff", "" }, { "IntroScreen.tiff", "" } }) {
        SCOPED_TRACE(name);
        std::string path = bundle->pathForResource(name, type);
        ASSERT_FALSE(path.empty());
        Image* image = (new Image)->initWithContentsOfFile(path);
        EXPECT_NE(image, nullptr) << "the file is a picture";
        // EXPECT_NE lets the test go on after a failure, so the null case has to be kept away from
        // release.
        if (image)
            image->release();
    }
    for (const char* sound : { "Glass", "Ping", "Bonk", "Basso", "Pop" }) {
        SCOPED_TRACE(sound);
        EXPECT_FALSE(bundle->pathForResource(sound, "wav").empty());
    }
}

namespace {

// Writes to the same log as Field, so the final comparison shows the order between the observer
// and the view, not just what each of them saw.
struct Listener : EventObserver {
    std::vector<std::string>& log;
    explicit Listener(std::vector<std::string>& into)
        : log(into)
    {
    }
    void commandWillRun(const std::string& action) override { log.push_back("will run " + action); }
    void keyDelivered(uint16_t keyCode, bool down) override { log.push_back((down ? "down " : "up ") + std::to_string(keyCode)); }
    void timerFired() override { log.push_back("fired"); }
};

struct Field : View {
    // Has to be set before the first event, as the handlers use it without a check.
    std::vector<std::string>* log { nullptr };
    bool respondsToAction(const std::string& action) const override { return action == "go:"; }
    bool performAction(const std::string& action, Object*) override
    {
        log->push_back("ran " + action);
        return true;
    }
    void keyDown(const KeyEvent& event) override { log->push_back("view down " + std::to_string(event.keyCode())); }
    void tick(Timer*) { log->push_back("view tick"); }
};

}

// A recorder sees what reached the game, in order: a command before it runs, a key after the
// view had it (and none when no view has the keys), a firing after it; it can leave any time.
TEST_F(Objects, EventObserversHearEveryEventThatReachedTheView)
{
    std::vector<std::string> log;
    Listener listener(log);
    Listener second(log);
    Events::addObserver(&listener);
    ManualRunLoop loop;
    Window window;
    auto* field = new Field;
    field->log = &log;
    // No view has the keys yet, so key 49 leaves no entry from the view or from the listener.
    window.sendKeyDown(KeyEvent(49));
    window.makeFirstResponder(field);
    window.sendKeyDown(KeyEvent(123));
    window.sendKeyUp(KeyEvent(123));
    EXPECT_TRUE(Events::performCommand(*field, "go:", nullptr));
    // The field does not respond to this action, so the call returns false and the listener is not
    // told that it will run.
    EXPECT_FALSE(Events::performCommand(*field, "stop:", nullptr));
    Timer* timer = Timer::scheduledTimerWithTimeInterval(0.03, field, &Field::tick, nullptr, true);
    loop.advanceBy(30 * ms);
    // No event falls between adding one observer and removing the other, so the second firing is
    // heard once, by second. The third has no listener and leaves just "view tick".
    Events::addObserver(&second);
    Events::removeObserver(&listener);
    loop.advanceBy(30 * ms);
    Events::removeObserver(&second);
    loop.advanceBy(30 * ms);
    // Invalidated before the field is released, so the timer does not outlast its target.
    timer->invalidate();
    field->release();
    EXPECT_EQ(log, (std::vector<std::string> { "view down 123", "down 123", "up 123", "will run go:", "ran go:", "view tick", "fired",
                       "view tick", "fired", "view tick" }));
}
