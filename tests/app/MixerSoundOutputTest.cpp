#include "Image.h"
#include "MixerSoundOutput.h"

#include <SDL_mixer.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

// The real mixer on SDL's disk driver: what it plays goes to a scratch file, not the speakers.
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
    }
    void TearDown() override
    {
        Bundle::mainBundle()->setResourcePath(m_resources);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    ~Mixer() override { std::remove(m_audioFile.c_str()); }

    MixerSoundOutput m_output;
    std::string m_audioFile;
    std::string m_resources;
};

TEST_F(Mixer, ASoundRepeatedFastSoundsTwiceAtMostAndOthersStillOverlapIt)
{
    ASSERT_TRUE(m_output.load("Basso"));
    ASSERT_TRUE(m_output.load("Pop"));
    // A held thrust key: far more presses than the sound takes to die away.
    for (int press = 0; press < 8; ++press)
        EXPECT_TRUE(m_output.play("Basso"));
    EXPECT_EQ(Mix_Playing(-1), 2);

    EXPECT_TRUE(m_output.play("Pop"));
    EXPECT_TRUE(m_output.play("Pop"));
    EXPECT_EQ(Mix_Playing(-1), 4);
}

TEST_F(Mixer, AnUnknownOrUnreadableSoundIsNotPlayed)
{
    EXPECT_FALSE(m_output.load("Trumpet"));
    EXPECT_FALSE(m_output.play("Trumpet"));
    EXPECT_EQ(Mix_Playing(-1), 0);
}
