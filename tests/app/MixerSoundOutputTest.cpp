#include "Platform/Audio/MixerSoundOutput.h"
#include "Platform/Bundle.h"

#include <QCoreApplication>
#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace {

const std::vector<std::string> allSounds { "Glass", "Ping", "Bonk", "Basso", "Pop" };
constexpr int rate = MixerSoundOutput::rate;
constexpr int loudest = 32767;
// One sound's loudest sample is about 23200 in its file: 13900 once mixed.
constexpr int ceilingSample = static_cast<int>(SoundMixer::ceiling * 32768) + 1;

// One channel of a sound as its file holds it.
std::vector<int16_t> fileSamples(const std::string& name)
{
    SDL_AudioSpec format;
    Uint8* buffer = nullptr;
    Uint32 bytes = 0;
    std::string path = std::string(ROCKFIELD_RESOURCE_DIR) + "/" + name + ".wav";
    if (!SDL_LoadWAV(path.c_str(), &format, &buffer, &bytes))
        return {};
    std::vector<int16_t> samples;
    const int16_t* data = reinterpret_cast<const int16_t*>(buffer);
    for (size_t i = 0; i < bytes / sizeof(int16_t); i += format.channels)
        samples.push_back(data[i]);
    SDL_FreeWAV(buffer);
    return samples;
}

// The share of 10 ms stretches whose loudest sample is within 3 dB of the level given.
double shareAtLevel(const std::vector<int16_t>& samples, int level)
{
    const size_t stretch = rate / 100;
    size_t loud = 0, stretches = 0;
    for (size_t start = 0; start + stretch <= samples.size(); start += stretch, ++stretches) {
        int peak = 0;
        for (size_t i = start; i < start + stretch; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        loud += peak >= level / std::sqrt(2.0);
    }
    return stretches ? double(loud) / double(stretches) : 0.0;
}

int peakOf(const std::vector<int16_t>& samples)
{
    int peak = 0;
    for (int16_t sample : samples)
        peak = std::max(peak, std::abs(int(sample)));
    return peak;
}

}

// The real mixer on SDL's disk driver: what it plays goes to a scratch file, not the
// speakers. The driver starts the file again each time the device opens.
class Mixer : public testing::Test {
protected:
    void SetUp() override
    {
        m_audioFile = testing::TempDir() + "mixer-test-" + std::to_string(getpid()) + ".raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_audioFile.c_str(), 1);
        m_resources = Bundle::mainBundle()->resourcePath();
        Bundle::mainBundle()->setResourcePath(ROCKFIELD_RESOURCE_DIR);
        std::string reason;
        ASSERT_TRUE(m_output.open(reason)) << reason;
        for (const std::string& name : allSounds)
            ASSERT_TRUE(m_output.load(name)) << name;
    }
    void TearDown() override
    {
        Bundle::mainBundle()->setResourcePath(m_resources);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    ~Mixer() override { std::remove(m_audioFile.c_str()); }

    // Until the device has gone to sleep (and, out of a game, the driver with it); false if
    // it stays awake far longer than it should.
    bool waitForSleep()
    {
        return waitUntil([this] { return !m_output.isAwake() && (m_output.isGameRunning() || !m_output.isDriverReady()); });
    }

    template <typename Condition> bool waitUntil(Condition condition)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The left channel of what the device played since it last opened.
    std::vector<int16_t> played()
    {
        std::ifstream file(m_audioFile, std::ios::binary);
        std::vector<char> bytes { std::istreambuf_iterator<char>(file), {} };
        std::vector<int16_t> left;
        const int16_t* frames = reinterpret_cast<const int16_t*>(bytes.data());
        for (size_t i = 0; i + 1 < bytes.size() / sizeof(int16_t); i += 2)
            left.push_back(frames[i]);
        return left;
    }

    // Presses at a held key's repeat rate, in real time.
    void press(const std::vector<std::string>& names, int perSecond, double seconds)
    {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < perSecond * seconds; ++i) {
            for (const std::string& name : names)
                EXPECT_TRUE(m_output.play(name));
            next += std::chrono::microseconds(1000000 / perSecond);
            std::this_thread::sleep_until(next);
        }
    }

    MixerSoundOutput m_output;
    std::string m_audioFile;
    std::string m_resources;
};

struct HeldKey {
    const char* row;
    std::vector<std::string> sounds;
};

class MixerHeldKey : public Mixer, public testing::WithParamInterface<HeldKey> { };

// A drone is a sound held at its loudest: the measure is the share of the time the mix
// spends within 3 dB of one voice's own peak.
TEST_P(MixerHeldKey, TwentyFivePressesASecondNeverClipAndDoNotDrone)
{
    const HeldKey& held = GetParam();
    press(held.sounds, 25, 3.0);
    ASSERT_TRUE(waitForSleep());
    std::vector<int16_t> samples = played();
    ASSERT_GT(samples.size(), size_t(3 * rate));

    int peak = peakOf(samples);
    long fullScale = std::count_if(samples.begin(), samples.end(), [](int16_t s) { return s >= loudest || s <= -loudest; });
    int onePeak = static_cast<int>(std::lround(23197 * SoundMixer::headroom));
    double share = shareAtLevel(samples, onePeak);
    std::printf("%s: loudest sample %d of %d, %.1f%% of the time within 3 dB of one voice's peak\n", held.row, peak, loudest, 100 * share);
    EXPECT_EQ(fullScale, 0);
    EXPECT_LE(peak, ceilingSample);
    // Every press is heard: the held sound keeps coming back to its own peak.
    EXPECT_GT(peak, onePeak * 9 / 10);
    if (held.sounds.size() == 1) {
        // Copies started at every press sit at the peak 2.6 (Ping) to 6.4 (Basso) times as
        // long as one press does (short Pop, 2.3); a beat of fresh starts, 0.9 to 2 times.
        std::vector<int16_t> once = fileSamples(held.sounds.front());
        double ownShare = shareAtLevel(once, peakOf(once));
        std::printf("%s: one press is within 3 dB of its peak %.1f%% of its time\n", held.row, 100 * ownShare);
        EXPECT_LT(share, 2.5 * ownShare);
    }
}

INSTANTIATE_TEST_SUITE_P(EachSoundAndAllFive, MixerHeldKey,
    testing::Values(HeldKey { "Glass", { "Glass" } }, HeldKey { "Ping", { "Ping" } }, HeldKey { "Bonk", { "Bonk" } },
        HeldKey { "Basso", { "Basso" } }, HeldKey { "Pop", { "Pop" } }, HeldKey { "AllFive", allSounds }),
    [](const testing::TestParamInfo<HeldKey>& info) { return std::string(info.param.row); });

TEST_F(Mixer, APressAfterTheLastOneEndedIsHeardWholeWhetherTheDeviceSleptOrNot)
{
    for (const char* name : { "Basso", "Pop" }) {
        std::vector<int16_t> sound = fileSamples(name);
        ASSERT_FALSE(sound.empty());
        auto lead = std::find_if(sound.begin(), sound.end(), [](int16_t s) { return s != 0; }) - sound.begin();
        std::vector<int16_t> expected;
        for (size_t i = lead; i < sound.size(); ++i)
            expected.push_back(static_cast<int16_t>(std::lround(sound[i] / 32768.0f * SoundMixer::headroom * 32768.0f)));

        // The device woke for the first press, from sleep at the title or in a game; the second
        // press comes after the first one ended while the device is still awake.
        for (const char* when : { "from sleep", "from sleep in a game", "while awake" }) {
            SCOPED_TRACE(std::string(name) + " " + when);
            bool fromSleep = std::string(when) != "while awake";
            m_output.setGameRunning(std::string(when) == "from sleep in a game");
            ASSERT_TRUE(waitForSleep());
            ASSERT_TRUE(m_output.play(name));
            EXPECT_TRUE(m_output.isAwake());
            if (!fromSleep) {
                std::this_thread::sleep_for(std::chrono::milliseconds(int(1000.0 * sound.size() / rate) + 150));
                ASSERT_TRUE(m_output.play(name));
            }
            ASSERT_TRUE(waitForSleep());
            std::vector<int16_t> samples = played();
            // The last start in the file is the press looked at.
            size_t start = samples.size();
            for (size_t i = samples.size(); i-- > 0;) {
                if (samples[i] != 0 && (i == 0 || std::all_of(samples.begin() + std::max<long>(0, long(i) - 2000), samples.begin() + i, [](int16_t s) { return s == 0; }))) {
                    start = i;
                    break;
                }
            }
            ASSERT_LT(start + expected.size(), samples.size());
            int worst = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                worst = std::max(worst, std::abs(samples[start + i] - expected[i]));
            EXPECT_LE(worst, 1);
        }
    }
}

TEST_F(Mixer, MuteAndVolumeApplyAtOnceAndMutedPressesLeaveTheDeviceAsleep)
{
    ASSERT_TRUE(waitForSleep());
    m_output.setMuted(true);
    EXPECT_TRUE(m_output.play("Pop"));
    EXPECT_FALSE(m_output.isAwake());

    m_output.setMuted(false);
    m_output.setVolume(0.25f);
    ASSERT_TRUE(m_output.play("Pop"));
    ASSERT_TRUE(waitForSleep());
    int quarter = peakOf(played());
    int full = static_cast<int>(std::lround(23197 * SoundMixer::headroom));
    EXPECT_NEAR(quarter, full / 4, full / 20);
}

// In a game the device sleeps between sounds as at the title (an open device wakes for every
// buffer of silence), but the driver stays ready for the next press, unless the sound is off.
TEST_F(Mixer, InAGameTheDeviceSleepsInQuietAndTheDriverStaysReadyUnlessMuted)
{
    ASSERT_TRUE(waitForSleep());
    EXPECT_FALSE(m_output.isDriverReady());
    m_output.setGameRunning(true);
    EXPECT_TRUE(m_output.isDriverReady());
    EXPECT_FALSE(m_output.isAwake());
    ASSERT_TRUE(m_output.play("Pop"));
    EXPECT_TRUE(m_output.isAwake());
    ASSERT_TRUE(waitForSleep());
    EXPECT_TRUE(m_output.isDriverReady());

    m_output.setMuted(true);
    EXPECT_TRUE(waitUntil([this] { return !m_output.isDriverReady(); }));
    m_output.setMuted(false);
    EXPECT_TRUE(m_output.isDriverReady());
    ASSERT_TRUE(m_output.play("Pop"));
    EXPECT_TRUE(m_output.isAwake());
    m_output.setGameRunning(false);
    EXPECT_TRUE(waitForSleep());
}

TEST_F(Mixer, AnUnknownOrUnreadableSoundIsNotPlayed)
{
    EXPECT_FALSE(m_output.load("Trumpet"));
    EXPECT_FALSE(m_output.play("Trumpet"));
}

// Opened when needed, the output holds no driver until a game starts or a sound is first
// played, and the first sound is heard whole all the same. Where there is no device, the
// first need finds out, says so once, and sound is off from then on.
TEST(MixerWhenNeeded, NothingStartsBeforeTheFirstNeedAndNoDeviceIsSaidOnce)
{
    auto waitUntil = [](auto condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    };
    std::string audioFile = testing::TempDir() + "mixer-when-needed-" + std::to_string(getpid()) + ".raw";
    std::string resources = Bundle::mainBundle()->resourcePath();
    Bundle::mainBundle()->setResourcePath(ROCKFIELD_RESOURCE_DIR);
    setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
    for (const char* firstNeed : { "a sound", "a game" }) {
        SCOPED_TRACE(firstNeed);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        std::vector<std::string> said;
        {
            MixerSoundOutput output;
            output.openWhenNeeded([&said](const std::string& reason) { said.push_back(reason); });
            EXPECT_TRUE(output.isOpen());
            EXPECT_FALSE(output.isDriverReady());
            if (std::string(firstNeed) == "a game") {
                // SDL is loaded on a thread; the driver is ready once it is.
                output.setGameRunning(true);
                EXPECT_TRUE(waitUntil([&output] { return output.isDriverReady(); }));
            }
            ASSERT_TRUE(output.load("Pop"));
            ASSERT_TRUE(output.play("Pop"));
            EXPECT_TRUE(output.isAwake());
            EXPECT_TRUE(waitUntil([&output] { return output.mixer().isQuiet(); })) << "the sound was not played out";
            EXPECT_TRUE(said.empty());
        }

        // (SDL's audio is down again: the driver named next is the one it tries.)
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        MixerSoundOutput none;
        none.openWhenNeeded([&said](const std::string& reason) { said.push_back(reason); });
        if (std::string(firstNeed) == "a game") {
            none.setGameRunning(true);
            EXPECT_TRUE(waitUntil([&none] { return !none.isOpen(); }));
        } else {
            ASSERT_TRUE(none.load("Pop"));
            EXPECT_FALSE(none.play("Pop"));
        }
        EXPECT_FALSE(none.isOpen());
        EXPECT_FALSE(none.isDriverReady());
        EXPECT_FALSE(none.load("Pop"));
        EXPECT_FALSE(none.play("Pop"));
        none.setGameRunning(false);
        none.setGameRunning(true);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_FALSE(said[0].empty());
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::remove(audioFile.c_str());
    Bundle::mainBundle()->setResourcePath(resources);
}

// The mix is the same frames however the device cuts it into buffers: through a loud pile-up
// the limiter holds down, the release after it, a sound ending in the middle of a buffer and
// long silences between (which a buffer of silence at rest skips through at once).
TEST(SoundMixer, TheMixIsTheSameFramesWhateverTheBuffersThroughSilencesAndTheLimiter)
{
    std::vector<int16_t> loud, short_;
    for (int frame = 0; frame < 3000; ++frame) {
        int16_t sample = static_cast<int16_t>((frame / 40) % 2 ? 30000 : -30000);
        loud.insert(loud.end(), { sample, static_cast<int16_t>(-sample) });
    }
    for (int frame = 0; frame < 301; ++frame) {
        int16_t sample = static_cast<int16_t>(std::lround(12000 * std::sin(frame * 0.05)));
        short_.insert(short_.end(), { sample, sample });
    }
    // Frame at which each sound starts: three loud ones at once, a short one in the release,
    // then others after silences long and short.
    const std::vector<std::pair<size_t, size_t>> starts { { 100, 0 }, { 100, 0 }, { 130, 0 }, { 3500, 1 }, { 9000, 1 }, { 9290, 0 },
        { 30000, 1 }, { 30700, 0 }, { 30701, 0 } };
    auto mixed = [&](size_t bufferFrames) {
        SoundMixer mixer(MixerSoundOutput::rate);
        mixer.addSound(loud.data(), loud.size() / 2);
        mixer.addSound(short_.data(), short_.size() / 2);
        std::vector<int16_t> out(2 * 40000);
        size_t next = 0;
        for (size_t at = 0; at < 40000;) {
            while (next < starts.size() && starts[next].first <= at)
                mixer.start(starts[next++].second);
            size_t upTo = next < starts.size() ? std::min(starts[next].first, at + bufferFrames) : at + bufferFrames;
            size_t frames = std::min(upTo, size_t { 40000 }) - at;
            mixer.render(out.data() + 2 * at, frames);
            at += frames;
        }
        return out;
    };
    std::vector<int16_t> frameByFrame = mixed(1);
    EXPECT_GT(peakOf(frameByFrame), 20000);
    for (size_t bufferFrames : { 7, 64, 512, 4096 })
        EXPECT_EQ(mixed(bufferFrames), frameByFrame) << bufferFrames << " frames a buffer";
}
