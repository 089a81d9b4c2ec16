#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <optional>
#include <string>

// The SDL functions the program calls, found in libSDL2 the first time sound or a pad needs
// one, which is after the window's first picture. The program is not linked with SDL: linked,
// the loader mapped it and the thirty libraries it brings (sound servers, sound codecs,
// Wayland, DRM) before the window could be made.
struct SdlLibrary {
    static constexpr const char* name = "libSDL2-2.0.so.0";

    // The program's table, loaded on first use by whichever thread comes first; none when
    // the library cannot be loaded or lacks a function, said once on stderr: then the game
    // plays silently and without pads.
    static const SdlLibrary* shared();
    // A table from the library of that name, which stays loaded; none, with the reason, when
    // it cannot be loaded or lacks one of the functions.
    static std::optional<SdlLibrary> load(const char* library, std::string& problem);
    // For tests, before anything asks for shared(): the library it loads. False once loaded.
    static bool useLibraryNamed(const char* library);

    // Sound and pads start and stop their parts of SDL.
    decltype(&::SDL_SetHint) SetHint;
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_GetError) GetError;
    // The audio device.
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice;
    // Sound files: the WAV reader and the converter to the device's format.
    decltype(&::SDL_RWFromConstMem) RWFromConstMem;
    decltype(&::SDL_LoadWAV_RW) LoadWAV_RW;
    decltype(&::SDL_FreeWAV) FreeWAV;
    decltype(&::SDL_BuildAudioCVT) BuildAudioCVT;
    decltype(&::SDL_ConvertAudio) ConvertAudio;
    // Game controllers and their events.
    decltype(&::SDL_PumpEvents) PumpEvents;
    decltype(&::SDL_PeepEvents) PeepEvents;
    decltype(&::SDL_FlushEvents) FlushEvents;
    decltype(&::SDL_GameControllerOpen) GameControllerOpen;
    decltype(&::SDL_GameControllerClose) GameControllerClose;
    decltype(&::SDL_GameControllerGetJoystick) GameControllerGetJoystick;
    decltype(&::SDL_JoystickInstanceID) JoystickInstanceID;
};
