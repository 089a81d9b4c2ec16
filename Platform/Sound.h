#pragma once

#include "Platform/Object.h"

#include <string>
#include <vector>

// Where sounds are played: the speakers, or a test's list.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Gets the named sound ready; false when there is no such sound.
    virtual bool load(const std::string& name) = 0;
    // Starts the sound and returns at once; it may overlap one already playing. False when
    // it could not be started.
    virtual bool play(const std::string& name) = 0;
};

class Sound : public Object {
public:
    // The one shared sound of that name, or none when it cannot be had (then nothing plays).
    static Sound* soundNamed(const std::string& name);
    // Sounds go there from now on; none makes every sound silent. Not owned.
    static void setOutput(SoundOutput* output);

    // True when the sound was started.
    bool play();
    const std::string& name() const { return m_name; }

private:
    explicit Sound(std::string name);
    ~Sound() override;

    std::string m_name;
};

// Lists the names of the sounds played, in order; knows every name.
class SoundRecorder : public SoundOutput {
public:
    bool load(const std::string&) override { return true; }
    bool play(const std::string& name) override
    {
        m_played.push_back(name);
        return true;
    }
    const std::vector<std::string>& played() const { return m_played; }
    void clear() { m_played.clear(); }

private:
    std::vector<std::string> m_played;
};
