/*
 * Loads SDL at run time and looks its functions up by name into a table of pointers. The process
 * shares one such table, built by the first caller of shared(); its library's name can be changed
 * only until then, which a flag under a lock decides.
 */
#include "Platform/Audio/SdlLibrary.h"

#include "Platform/MessageText.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>

namespace {

// The library shared() loads, and whether it has started to.
struct SharedChoice {
    std::mutex lock;
    std::string library { SdlLibrary::name };
    bool asked { false };
};

// Made on first call, so it is ready even for a caller that runs during static initialisation.
SharedChoice& sharedChoice()
{
    static SharedChoice choice;
    return choice;
}

// dlerror forgets its message once read, so this is called once, straight after the failure.
std::string lastLoadError()
{
    const char* error = dlerror();
    return shownInMessage(error ? error : "no reason given");
}

template <typename Function>
bool lookUp(void* library, const char* symbol, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, symbol));
    return function != nullptr;
}

}

std::optional<SdlLibrary> SdlLibrary::load(const char* library, std::string& problem)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        problem = "cannot load " + shownInMessage(library) + " (" + lastLoadError() + ")";
        return std::nullopt;
    }
    SdlLibrary table;
// Makes both names from one word: SetHint is looked up as "SDL_SetHint" and stored in
// table.SetHint. The && chain stops at the first function missing, so the error read below is that
// one's.
#define ROCKFIELD_LOOK_UP(function) lookUp(handle, "SDL_" #function, table.function)
    bool complete = ROCKFIELD_LOOK_UP(SetHint) && ROCKFIELD_LOOK_UP(InitSubSystem) && ROCKFIELD_LOOK_UP(QuitSubSystem)
        && ROCKFIELD_LOOK_UP(GetError) && ROCKFIELD_LOOK_UP(OpenAudioDevice) && ROCKFIELD_LOOK_UP(PauseAudioDevice)
        && ROCKFIELD_LOOK_UP(CloseAudioDevice) && ROCKFIELD_LOOK_UP(RWFromConstMem) && ROCKFIELD_LOOK_UP(LoadWAV_RW)
        && ROCKFIELD_LOOK_UP(FreeWAV) && ROCKFIELD_LOOK_UP(BuildAudioCVT) && ROCKFIELD_LOOK_UP(ConvertAudio)
        && ROCKFIELD_LOOK_UP(PumpEvents) && ROCKFIELD_LOOK_UP(PeepEvents) && ROCKFIELD_LOOK_UP(FlushEvents)
        && ROCKFIELD_LOOK_UP(GameControllerOpen) && ROCKFIELD_LOOK_UP(GameControllerClose)
        && ROCKFIELD_LOOK_UP(GameControllerGetJoystick) && ROCKFIELD_LOOK_UP(JoystickInstanceID);
#undef ROCKFIELD_LOOK_UP
    if (!complete) {
        // dlsym's own words name the library's file and the function it lacks.
        problem = "cannot use " + shownInMessage(library) + " (" + lastLoadError() + ")";
        // Comes after the message is built, since dlclose may replace dlerror's text. On success
        // the handle stays open, because the table points into the library.
        dlclose(handle);
        return std::nullopt;
    }
    return table;
}

const SdlLibrary* SdlLibrary::shared()
{
    // The language runs this initialiser once and makes other threads wait for it. A failure is
    // kept too, so later calls get null without another try or another message.
    static const std::optional<SdlLibrary> table = [] {
        std::string library;
        {
            // The lock covers only the choice, not the slow load: useLibraryNamed can answer
            // meanwhile.
            SharedChoice& choice = sharedChoice();
            std::lock_guard<std::mutex> locked(choice.lock);
            choice.asked = true;
            library = choice.library;
        }
        std::string problem;
        std::optional<SdlLibrary> loaded = load(library.c_str(), problem);
        if (!loaded)
            std::fprintf(stderr, "rockfield: %s; playing silently, without game controllers\n", problem.c_str());
        return loaded;
    }();
    return table ? &*table : nullptr;
}

bool SdlLibrary::useLibraryNamed(const char* library)
{
    SharedChoice& choice = sharedChoice();
    std::lock_guard<std::mutex> locked(choice.lock);
    // True from the moment loading begins, even if it then fails.
    if (choice.asked)
        return false;
    choice.library = library;
    return true;
}
