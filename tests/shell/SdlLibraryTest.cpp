#include "Platform/Bundle.h"
#include "Shell/Input/Gamepads.h"
#include "Platform/Audio/MixerSoundOutput.h"
#include "Platform/Audio/SdlLibrary.h"
#include "Platform/Audio/SoundFileLoad.h"

#include <gtest/gtest.h>

namespace {

bool startsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The suite is linked with SDL itself, as the pad tests are: the table must hold the very
// functions the linked library exports, so that the game and a test drive one SDL.
TEST(SdlLibrary, FindsTheFunctionsOfTheSdlAlreadyLoaded)
{
    std::string problem;
    std::optional<SdlLibrary> sdl = SdlLibrary::load(SdlLibrary::name, problem);
    ASSERT_TRUE(sdl) << problem;
    EXPECT_EQ(sdl->SetHint, &::SDL_SetHint);
    EXPECT_EQ(sdl->InitSubSystem, &::SDL_InitSubSystem);
    EXPECT_EQ(sdl->QuitSubSystem, &::SDL_QuitSubSystem);
    EXPECT_EQ(sdl->GetError, &::SDL_GetError);
    EXPECT_EQ(sdl->OpenAudioDevice, &::SDL_OpenAudioDevice);
    EXPECT_EQ(sdl->PauseAudioDevice, &::SDL_PauseAudioDevice);
    EXPECT_EQ(sdl->CloseAudioDevice, &::SDL_CloseAudioDevice);
    EXPECT_EQ(sdl->RWFromConstMem, &::SDL_RWFromConstMem);
    EXPECT_EQ(sdl->LoadWAV_RW, &::SDL_LoadWAV_RW);
    EXPECT_EQ(sdl->FreeWAV, &::SDL_FreeWAV);
    EXPECT_EQ(sdl->BuildAudioCVT, &::SDL_BuildAudioCVT);
    EXPECT_EQ(sdl->ConvertAudio, &::SDL_ConvertAudio);
    EXPECT_EQ(sdl->PumpEvents, &::SDL_PumpEvents);
    EXPECT_EQ(sdl->PeepEvents, &::SDL_PeepEvents);
    EXPECT_EQ(sdl->FlushEvents, &::SDL_FlushEvents);
    EXPECT_EQ(sdl->GameControllerOpen, &::SDL_GameControllerOpen);
    EXPECT_EQ(sdl->GameControllerClose, &::SDL_GameControllerClose);
    EXPECT_EQ(sdl->GameControllerGetJoystick, &::SDL_GameControllerGetJoystick);
    EXPECT_EQ(sdl->JoystickInstanceID, &::SDL_JoystickInstanceID);
}

TEST(SdlLibrary, NamesTheLibraryAndTheLoadersReasonWhenItCannotBeUsed)
{
    std::string problem;
    EXPECT_FALSE(SdlLibrary::load("libSDL2-absent.so.0", problem));
    EXPECT_TRUE(startsWith(problem, "cannot load libSDL2-absent.so.0 (")) << problem;
    EXPECT_TRUE(contains(problem, "cannot open shared object file")) << problem;

    // A library that is there but is not SDL lacks the first function looked for.
    problem.clear();
    EXPECT_FALSE(SdlLibrary::load("libm.so.6", problem));
    EXPECT_TRUE(startsWith(problem, "cannot use libm.so.6 (")) << problem;
    EXPECT_TRUE(contains(problem, "undefined symbol: SDL_SetHint")) << problem;
}

// The program's own table, from a library that is not there: sound and pads each start and
// find nothing, the game goes on, and it is said once, not once for each.
TEST(SdlLibrary, WithoutItTheGamePlaysSilentlyWithoutPadsAndSaysSoOnce)
{
    ASSERT_TRUE(SdlLibrary::useLibraryNamed("libSDL2-absent.so.0"));
    std::string resources = Bundle::mainBundle()->resourcePath();
    Bundle::mainBundle()->setResourcePath(ROCKFIELD_RESOURCE_DIR);
    testing::internal::CaptureStderr();

    MixerSoundOutput speakers;
    std::string reason = "unset";
    EXPECT_FALSE(speakers.open(reason));
    EXPECT_EQ(reason, "");
    EXPECT_FALSE(speakers.isOpen());
    EXPECT_FALSE(speakers.load("Pop"));
    EXPECT_FALSE(speakers.play("Pop"));
    speakers.setGameRunning(true);
    speakers.setVolume(0.5f);
    EXPECT_FALSE(speakers.isDriverReady());
    EXPECT_FALSE(loadCheckedSound(ROCKFIELD_RESOURCE_DIR "/Pop.wav", MixerSoundOutput::rate));

    std::vector<uint16_t> keys;
    Gamepads pads([&keys](uint16_t code, bool) { keys.push_back(code); }, [](Gamepads::Command) { });
    reason = "unset";
    EXPECT_FALSE(pads.start(reason));
    EXPECT_EQ(reason, "");
    pads.poll();
    pads.setGameRunning(true);
    pads.releaseAll();
    EXPECT_EQ(pads.padCount(), 0u);
    EXPECT_FALSE(pads.isPolling());
    EXPECT_TRUE(keys.empty());

    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "rockfield: cannot load libSDL2-absent.so.0 (libSDL2-absent.so.0: cannot open shared object file: No such file or "
        "directory); playing silently, without game controllers\n");
    EXPECT_EQ(SdlLibrary::shared(), nullptr);
    EXPECT_FALSE(SdlLibrary::useLibraryNamed(SdlLibrary::name));
    Bundle::mainBundle()->setResourcePath(resources);
}

}
