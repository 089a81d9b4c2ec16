#pragma once

#include "Platform/Sound.h"
#include "Platform/Audio/SoundMixer.h"

#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>

struct SdlLibrary;

// The speakers, through SDL: each sound is read once from the program's resources (name.wav)
// and mixed by a SoundMixer, so that nothing clips and a held key does not drone.
//
// The audio device is open only while something sounds: it closes once all is quiet for
// sleepAfterSeconds, and the next sound opens it again before it starts, so none of it is
// lost. An open device wakes its thread for every buffer even when it only plays silence.
// - At the title, in a pause and after a game SDL's audio driver is let go as well: nothing
//   runs for sound at all.
// - Opened when needed, SDL's libraries are loaded on a thread of their own as the first game
//   starts (some milliseconds, muted or not: the sounds are read through SDL), the driver made
//   ready once they are; a press meanwhile waits.
// - While a game runs the driver stays ready, so that the next press opens the device at once
//   (a fraction of a millisecond, less than a running device makes a press wait for its next
//   buffer), and the device is closed on a thread of its own: SDL waits for the last buffers
//   to play out, which must not hold up the game's tick.
class MixerSoundOutput : public SoundOutput {
public:
    static constexpr int rate = 44100;
    static constexpr double sleepAfterSeconds = 1.5;

    MixerSoundOutput();
    MixerSoundOutput(const MixerSoundOutput&) = delete;
    MixerSoundOutput& operator=(const MixerSoundOutput&) = delete;
    // Stops every sound and closes the device.
    ~MixerSoundOutput() override;

    // Finds the audio device; false, with the reason and nothing left open, when there is none.
    // The reason is empty when SDL itself could not be loaded: SdlLibrary has said so.
    bool open(std::string& reason);
    // Sound is taken to be there, and SDL is loaded only when it is first needed: when a game
    // starts (the driver is made ready) or a sound is first read or played. If the driver or the
    // device cannot be had then, sound is off from that moment on and noDevice is told why, once
    // (an empty reason when SDL itself could not be loaded). The title loads none of SDL's
    // libraries this way.
    void openWhenNeeded(std::function<void(const std::string& reason)> noDevice);
    // Whether there is sound at all (the device may be asleep).
    bool isOpen() const { return m_available; }
    // Whether the device is open right now.
    bool isAwake() const { return m_awake; }
    // Whether SDL's audio driver is up (always while the device is open).
    bool isDriverReady() const { return m_driverUp; }

    bool load(const std::string& name) override;
    bool play(const std::string& name) override;

    // While a game runs the driver stays ready between sounds (see above).
    void setGameRunning(bool running);
    bool isGameRunning() const { return m_gameRunning; }

    // For measurements: what the device is fed.
    const SoundMixer& mixer() const { return m_mixer; }

    void setVolume(float volume);
    void setMuted(bool muted);
    float volume() const { return m_volume; }
    bool isMuted() const { return m_muted; }

private:
    bool silenced() const { return m_muted || m_volume <= 0.0f; }
    bool keepsDriverReady() const { return m_gameRunning && !silenced(); }
    bool startDriver(std::string& reason);
    bool wake(std::string& reason);
    void closeDeviceAside();
    void finishClosing();
    void letDriverGo();
    void keepDriverAsNeeded();
    void sleepWhenQuiet();
    void sleepLater(double seconds);
    void sleepNow();
    void giveUpIfFirst(const std::string& reason);
    void loadSdlAside();
    void sdlLoaded();

    SoundMixer m_mixer { rate };
    std::map<std::string, size_t> m_sounds; // name to the mixer's number
    QTimer m_sleepTimer;
    float m_volume { 1.0f };
    bool m_muted { false };
    bool m_available { false };
    bool m_driverUp { false };
    bool m_awake { false };
    bool m_gameRunning { false };
    bool m_proven { true }; // a device has opened, or open() found one
    std::function<void(const std::string&)> m_noDevice;
    const SdlLibrary* m_sdl { nullptr }; // once the driver has first started
    uint32_t m_device { 0 }; // SDL's number for the open device
    bool m_sdlLooked { false }; // SDL asked for (m_sdl says whether it was had)
    std::thread m_loading; // loads SDL when a game starts, if nothing has yet
    std::thread m_closing; // closes the last device
    std::atomic<bool> m_closed { true }; // once it has
};
