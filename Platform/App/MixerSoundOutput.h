#pragma once

#include "Sound.h"
#include "SoundMixer.h"

#include <QTimer>
#include <cstdint>
#include <map>
#include <string>

// The speakers, through SDL: each sound is read once from the program's resources (name.wav)
// and mixed by a SoundMixer, so that nothing clips and a held key does not drone.
//
// The audio device is open only while something sounds or a game runs: it closes once all is
// quiet for sleepAfterSeconds (nothing runs for sound at the title, in a pause, after a game),
// and the next sound opens it again before it starts, so none of it is lost. While a game runs
// it stays open, so that no press waits for the device to open.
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
    bool open(std::string& reason);
    // Whether there is sound at all (the device may be asleep).
    bool isOpen() const { return m_available; }
    // Whether the device is open right now.
    bool isAwake() const { return m_awake; }

    bool load(const std::string& name) override;
    bool play(const std::string& name) override;

    // Whether the device stays open when all is quiet: while a game runs.
    void setKeepAwake(bool keepAwake);
    bool keepsAwake() const { return m_keepAwake; }

    void setVolume(float volume);
    void setMuted(bool muted);
    float volume() const { return m_volume; }
    bool isMuted() const { return m_muted; }

private:
    bool silenced() const { return m_muted || m_volume <= 0.0f; }
    bool staysAwake() const;
    void wakeOrLetSleep();
    bool wake(std::string& reason);
    void sleep();
    void sleepWhenQuiet();

    SoundMixer m_mixer { rate };
    std::map<std::string, size_t> m_sounds; // name to the mixer's number
    QTimer m_sleepTimer;
    float m_volume { 1.0f };
    bool m_muted { false };
    uint32_t m_device { 0 }; // SDL's number for the open device
    bool m_available { false };
    bool m_awake { false };
    bool m_keepAwake { false };
};
