#include "Platform/Audio/MixerSoundOutput.h"

#include "Platform/Audio/SdlLibrary.h"
#include "Platform/Audio/SoundFileLoad.h"
#include "Platform/Bundle.h"

#include <dlfcn.h>

namespace {
// Small buffers: a shot is heard as the key goes down.
constexpr int bufferFrames = 512;

// ALSA writes every failed lookup of a sound card to stderr itself, nine lines on a machine
// with none; the program says it in one. SDL loads ALSA at run time, so it is quietened the
// same way, and only if it is there.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) { }

void quietenAlsa()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler)
        setHandler(ignoreAlsaError);
    // Kept loaded: the handler lives in it.
}

void SDLCALL mixInto(void* mixer, Uint8* stream, int bytes)
{
    static_cast<SoundMixer*>(mixer)->render(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / (2 * sizeof(int16_t)));
}
}

MixerSoundOutput::MixerSoundOutput()
{
    m_sleepTimer.setSingleShot(true);
    m_sleepTimer.callOnTimeout([this] { sleepWhenQuiet(); });
}

MixerSoundOutput::~MixerSoundOutput()
{
    if (m_loading.joinable())
        m_loading.join();
    sleepNow();
}

bool MixerSoundOutput::open(std::string& reason)
{
    if (m_available)
        return true;
    m_available = wake(reason);
    if (m_available)
        sleepLater(sleepAfterSeconds);
    return m_available;
}

void MixerSoundOutput::openWhenNeeded(std::function<void(const std::string& reason)> noDevice)
{
    if (m_available)
        return;
    m_available = true;
    m_proven = false;
    m_noDevice = std::move(noDevice);
}

void MixerSoundOutput::giveUpIfFirst(const std::string& reason)
{
    if (m_proven)
        return;
    m_proven = true;
    m_available = false;
    m_sleepTimer.stop();
    letDriverGo();
    if (m_noDevice)
        m_noDevice(reason);
}

void MixerSoundOutput::loadSdlAside()
{
    if (m_loading.joinable())
        return;
    m_loading = std::thread([this] {
        SdlLibrary::shared();
        QMetaObject::invokeMethod(&m_sleepTimer, [this] { sdlLoaded(); }, Qt::QueuedConnection);
    });
}

void MixerSoundOutput::sdlLoaded()
{
    if (m_loading.joinable())
        m_loading.join();
    if (!m_sdlLooked) {
        m_sdl = SdlLibrary::shared();
        m_sdlLooked = true;
    }
    keepDriverAsNeeded();
}

bool MixerSoundOutput::startDriver(std::string& reason)
{
    if (m_driverUp)
        return true;
    if (!m_sdlLooked) {
        // (Waits for the thread loading it, if there is one.)
        m_sdl = SdlLibrary::shared();
        m_sdlLooked = true;
    }
    // Without SDL at all there is nothing to play on; that was said once already.
    if (!m_sdl) {
        reason.clear();
        return false;
    }
    // SDL would catch SIGINT and SIGTERM for an event queue nobody reads here: the program
    // must still end when it is told to.
    m_sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    quietenAlsa();
    if (m_sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = m_sdl->GetError();
        return false;
    }
    m_driverUp = true;
    return true;
}

bool MixerSoundOutput::wake(std::string& reason)
{
    if (m_awake)
        return true;
    finishClosing();
    if (!startDriver(reason)) {
        giveUpIfFirst(reason);
        return false;
    }
    // Exactly this format, whatever the device's own: SDL converts, and every sound read
    // once stays right for every later opening.
    SDL_AudioSpec wanted {};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = bufferFrames;
    wanted.callback = mixInto;
    wanted.userdata = &m_mixer;
    m_device = m_sdl->OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (m_device == 0) {
        reason = m_sdl->GetError();
        if (!keepsDriverReady())
            letDriverGo();
        giveUpIfFirst(reason);
        return false;
    }
    m_sdl->PauseAudioDevice(m_device, 0);
    m_awake = true;
    m_proven = true;
    return true;
}

void MixerSoundOutput::closeDeviceAside()
{
    if (!m_awake)
        return;
    finishClosing();
    m_closed = false;
    m_closing = std::thread([this, sdl = m_sdl, device = m_device] {
        sdl->CloseAudioDevice(device);
        m_closed = true;
    });
    m_device = 0;
    m_awake = false;
}

void MixerSoundOutput::finishClosing()
{
    if (m_closing.joinable())
        m_closing.join();
}

void MixerSoundOutput::letDriverGo()
{
    if (!m_driverUp)
        return;
    // Some drivers keep a thread that watches for devices while they are up.
    m_sdl->QuitSubSystem(SDL_INIT_AUDIO);
    m_driverUp = false;
}

void MixerSoundOutput::sleepNow()
{
    m_sleepTimer.stop();
    finishClosing();
    if (m_awake) {
        m_sdl->CloseAudioDevice(m_device);
        m_device = 0;
        m_awake = false;
    }
    letDriverGo();
}

void MixerSoundOutput::sleepLater(double seconds)
{
    m_sleepTimer.start(static_cast<int>(seconds * 1000));
}

void MixerSoundOutput::sleepWhenQuiet()
{
    if (!m_mixer.isQuiet()) {
        sleepLater(static_cast<double>(m_mixer.framesLeft()) / rate + sleepAfterSeconds);
        return;
    }
    closeDeviceAside();
    if (keepsDriverReady())
        return;
    // The driver goes once the device has closed, without waiting for it here.
    if (!m_closed) {
        sleepLater(0.05);
        return;
    }
    finishClosing();
    letDriverGo();
}

void MixerSoundOutput::setGameRunning(bool running)
{
    m_gameRunning = running;
    keepDriverAsNeeded();
}

void MixerSoundOutput::keepDriverAsNeeded()
{
    if (!m_available)
        return;
    if (!m_sdlLooked) {
        // The sounds are read through SDL as well: it is loaded for the first game, muted or not.
        if (m_gameRunning)
            loadSdlAside();
        return;
    }
    std::string reason;
    if (keepsDriverReady()) {
        if (!startDriver(reason))
            giveUpIfFirst(reason);
    } else if (m_driverUp && !m_sleepTimer.isActive())
        sleepLater(sleepAfterSeconds);
}

bool MixerSoundOutput::load(const std::string& name)
{
    if (!m_available)
        return false;
    if (m_sounds.count(name))
        return true;
    std::string path = Bundle::mainBundle()->pathForResource(name, "wav");
    if (path.empty())
        return false;
    // Decoded into the device's format: 16-bit stereo at the mixer's rate.
    std::optional<std::vector<int16_t>> frames = loadCheckedSound(path, rate);
    if (!frames)
        return false;
    m_sounds.emplace(name, m_mixer.addSound(frames->data(), frames->size() / 2));
    return true;
}

bool MixerSoundOutput::play(const std::string& name)
{
    if (!m_available)
        return false;
    auto found = m_sounds.find(name);
    if (found == m_sounds.end())
        return false;
    // Silenced on purpose: nothing to wake the device for.
    if (silenced())
        return true;
    std::string reason;
    if (!wake(reason))
        return false;
    m_mixer.start(found->second);
    sleepLater(static_cast<double>(m_mixer.framesLeft()) / rate + sleepAfterSeconds);
    return true;
}

void MixerSoundOutput::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    m_mixer.setVolume(m_volume);
    keepDriverAsNeeded();
}

void MixerSoundOutput::setMuted(bool muted)
{
    m_muted = muted;
    m_mixer.setMuted(muted);
    keepDriverAsNeeded();
}
