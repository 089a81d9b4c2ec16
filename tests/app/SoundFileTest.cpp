/*
 * Checks which WAV files are refused, first by handing bytes to SoundFileCheck and then through
 * the real mixer. Wav builds a file whose header can be made to disagree with the data behind it,
 * and each such file must get the right kind of verdict and a message naming the trouble. The
 * fixture points the main bundle at a temporary folder and opens MixerSoundOutput on it; the test
 * fills the folder with spoilt files and expects the one intact sound to load and play all the
 * same.
 */
#include "Platform/Audio/MixerSoundOutput.h"
#include "Platform/Bundle.h"
#include "Platform/SoundFileCheck.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Lowest byte first, as RIFF stores its numbers: 22050 is 0x5622, so four bytes of it are 22 56 00
// 00.
std::string little(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

// Unchanged, this is a sound file of 2044 bytes: 2000 of samples and 44 of headers. A test changes
// only the fields it is about.
struct Wav {
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    int blockAlign = -1; // from the channels and bits unless given
    uint32_t samples = 1000;
    // 64 bits wide, so that -1 can mean "not given" while the whole unsigned 32-bit range,
    // 0xffffffff included, can still be declared.
    int64_t declaredData = -1; // the data chunk's true size unless given
    int64_t declaredRiff = -1;

    std::string bytes() const
    {
        // The division drops any remainder, so 12-bit mono would come to 1 byte, and no channels
        // to 0 and thus no data. The cases for those give blockAlign themselves.
        uint16_t align = blockAlign >= 0 ? static_cast<uint16_t>(blockAlign) : static_cast<uint16_t>(channels * bits / 8);
        std::string data(samples * align, '\0');
        std::string fmt = little(format, 2) + little(channels, 2) + little(rate, 4) + little(rate * align, 4) + little(align, 2) + little(bits, 2);
        std::string body = "WAVE" + std::string("fmt ") + little(16, 4) + fmt + "data"
            + little(declaredData >= 0 ? static_cast<uint32_t>(declaredData) : static_cast<uint32_t>(data.size()), 4) + data;
        // The RIFF size counts what follows it, "WAVE" included, but not the 8 bytes of "RIFF" and
        // the size itself.
        return "RIFF" + little(declaredRiff >= 0 ? static_cast<uint32_t>(declaredRiff) : static_cast<uint32_t>(body.size()), 4) + body;
    }
};

// A file that can't be opened gives an empty string, which the caller has to tell apart from a
// sound.
std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

}

TEST(SoundFileCheck, TheGamesOwnSoundsPass)
{
    for (const char* name : { "Glass", "Ping", "Bonk", "Basso", "Pop" }) {
        std::string bytes = readWhole(std::string(ROCKFIELD_RESOURCE_DIR "/") + name + ".wav");
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(SoundFileCheck::check(bytes, {}).kind, SoundFileCheck::Verdict::Fine) << name;
    }
    // The unchanged Wav passes, so a refusal in the cases below comes from the change made there.
    EXPECT_EQ(SoundFileCheck::check(Wav {}.bytes(), {}).kind, SoundFileCheck::Verdict::Fine);
}

// A header that declares more than it holds is spoilt; samples at a rate no sound has, or that
// would grow past the limit once made into the device's format, are out of bounds. Both are
// refused before anything is decoded.
TEST(SoundFileCheck, HeadersThatDeclareTooMuchAreRefused)
{
    auto with = [](auto change) {
        Wav wav;
        change(wav);
        return wav.bytes();
    };
    // The first 12 bytes still declare the size of the whole file, unlike the "only the RIFF
    // header" case, whose size is true.
    std::string justRiff = Wav {}.bytes().substr(0, 12);
    constexpr auto spoilt = SoundFileCheck::Verdict::Spoilt;
    constexpr auto outOfBounds = SoundFileCheck::Verdict::OutOfBounds;
    // The last column is a part of the expected message. A RIFF size of 0xffffffff is reported
    // with its 8 bytes of header, as 4294967295 + 8 = 4294967303. The last case is only about 2 MB
    // as a file, but holds 2,000,000 / 8000 = 250 seconds; as 16-bit stereo at 44.1 kHz, for
    // instance, that is 44.1 MB.
    const std::tuple<const char*, std::string, SoundFileCheck::Verdict::Kind, const char*> cases[] = {
        { "not a WAV file", "OggS and more bytes", spoilt, "is not a WAV file" },
        { "only the RIFF header", "RIFF" + little(4, 4) + "WAVE", spoilt, "has no format chunk" },
        { "RIFF size beyond the file", with([](Wav& w) { w.declaredRiff = 0xffffffff; }), spoilt, "declares 4294967303 bytes but holds" },
        { "4 GiB of samples declared in 2 KB", with([](Wav& w) { w.declaredData = 0xfffffff0; w.declaredRiff = 0; }), spoilt, "declares a chunk of 4294967280 bytes" },
        { "a sample a second", with([](Wav& w) { w.rate = 1; }), outOfBounds, "sample rate of 1 Hz" },
        { "no channels", with([](Wav& w) { w.channels = 0; w.blockAlign = 2; }), spoilt, "has 0 channels" },
        { "a frame that is not its channels' samples", with([](Wav& w) { w.blockAlign = 7; }), spoilt, "declares 7 bytes a frame" },
        { "12-bit samples", with([](Wav& w) { w.bits = 12; w.blockAlign = 2; }), spoilt, "has 12-bit samples" },
        { "compressed samples", with([](Wav& w) { w.format = 2; }), spoilt, "is not plain PCM samples (format 2)" },
        { "grows too much once decoded", with([](Wav& w) { w.rate = 8000; w.bits = 8; w.samples = 2'000'000; }), outOfBounds, "once decoded, more than the 32 MB" },
    };
    for (const auto& [what, bytes, kind, reason] : cases) {
        SoundFileCheck::Verdict verdict = SoundFileCheck::check(bytes, {});
        EXPECT_EQ(verdict.kind, kind) << what;
        EXPECT_NE(verdict.problem.find(reason), std::string::npos) << what << ": " << verdict.problem;
    }
    EXPECT_EQ(SoundFileCheck::check(justRiff, {}).kind, spoilt);
}

// The real mixer on SDL's disk driver, with a folder of spoilt sounds: each is refused fast,
// the others still play.
class SoundFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side from writing the same file.
        m_audioFile = testing::TempDir() + "sound-file-test-" + std::to_string(getpid()) + ".raw";
        // SDL chooses its driver when audio is started, so both variables must be set before
        // open().
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_audioFile.c_str(), 1);
        m_resources = Bundle::mainBundle()->resourcePath();
        Bundle::mainBundle()->setResourcePath(m_folder.path().toStdString());
        fs::copy_file(ROCKFIELD_RESOURCE_DIR "/Pop.wav", m_folder.filePath("Pop.wav").toStdString());
        std::string reason;
        ASSERT_TRUE(m_output.open(reason)) << reason;
    }
    void TearDown() override
    {
        // The main bundle and the environment are shared by the whole process, so a later test
        // would otherwise look for its resources in a deleted folder.
        Bundle::mainBundle()->setResourcePath(m_resources);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        std::remove(m_audioFile.c_str());
    }

    std::string pathOf(const char* name) { return m_folder.filePath(QString::fromLatin1(name)).toStdString(); }

    // Declared before the output, so destroyed after it: the folder is still there while the
    // output shuts down.
    QTemporaryDir m_folder;
    MixerSoundOutput m_output;
    std::string m_audioFile;
    std::string m_resources;
};

TEST_F(SoundFiles, SpoiltSoundsAreSilentAndTheOthersPlay)
{
    std::ofstream(pathOf("Glass.wav"), std::ios::binary);
    // Grows the empty file to 4 GiB of zeros, which take up hardly any disk where the file system
    // supports holes. The cast comes before the shift because 4 << 30 does not fit an int.
    fs::resize_file(pathOf("Glass.wav"), uintmax_t(4) << 30);
    Wav slow;
    slow.rate = 1;
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // load() reads it.
    std::ofstream(pathOf("Ping.wav"), std::ios::binary) << slow.bytes();
    Wav greedy;
    greedy.declaredData = 0xfffffff0;
    greedy.declaredRiff = 0;
    std::ofstream(pathOf("Bonk.wav"), std::ios::binary) << greedy.bytes();

    // Basso was never put in the folder, so a missing file is covered along with the three spoilt
    // ones.
    for (const char* name : { "Glass", "Ping", "Bonk", "Basso" }) {
        EXPECT_FALSE(m_output.load(name)) << name;
        EXPECT_FALSE(m_output.play(name)) << name;
    }
    EXPECT_TRUE(m_output.load("Pop"));
    EXPECT_TRUE(m_output.play("Pop"));
}
