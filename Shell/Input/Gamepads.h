#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct SdlLibrary;

// The game's controls on game controllers, through SDL's game controller API:
//
//   D-pad left / right, left stick left / right   turn (123 / 124)
//   A (bottom face button), right trigger          fire (49)
//   B (right face button), left trigger            thrust (126)
//   Start                                          pause and resume
//   Back                                           new game
//
// Pads reach the game as the same four key codes a keyboard sends. Every control that goes
// down is a key-down (a press, with its sound); a code goes up when the last control that
// holds it lets go. A pad pulled out lets go of all it held, as losing the keyboard does.
//
// SDL is read while a pad is attached (often while a game runs, seldom otherwise); with none,
// nothing runs until the system's input devices change (a pad is plugged in), so an idle game
// has no wake-ups for pads. SDL itself is loaded only once a device that may be a pad is there:
// a keyboard and a mouse leave its libraries unloaded.
class Gamepads : public QObject {
    Q_OBJECT

public:
    enum class Command { Pause, NewGame };
    using KeySink = std::function<void(uint16_t code, bool down)>;
    using CommandSink = std::function<void(Command command)>;

    // While a game runs a pad is read about every tick; otherwise only Start and Back matter,
    // and a slower look is enough.
    static constexpr int pollMilliseconds = 8;
    static constexpr int idlePollMilliseconds = 50;

    Gamepads(KeySink keys, CommandSink commands, QObject* parent = nullptr);
    // Lets go of what the pads hold and closes them.
    ~Gamepads() override;

    // Starts SDL's game controller support; false, with the reason, when it cannot (an empty
    // reason when SDL itself could not be loaded: SdlLibrary has said so).
    bool start(std::string& reason);
    // Starts them once the folder of input devices holds one that may be a pad, at once if one
    // is there already, else when one is plugged in (the folder is watched: nothing polls).
    // A failed start is told to failed, once. The classes folder says what each device is.
    using FailureSink = std::function<void(const std::string& reason)>;
    void startWhenAPadIsThere(FailureSink failed, const QString& devices = QStringLiteral("/dev/input"),
        const QString& classes = QStringLiteral("/sys/class/input"));
    bool isStarted() const { return m_sdl != nullptr; }
    // Whether the devices folder holds one that may be a game controller: a joystick's own
    // node, or an event device with a joystick's or a pad's buttons or a stick's two axes, or
    // one that cannot be told.
    static bool mayHoldAPad(const QString& devices, const QString& classes);
    // Handles what SDL has seen since the last time (the timer calls it).
    void poll();
    // Lets go of everything the pads hold, as when the window loses the keyboard.
    void releaseAll();

    // A disabled pad sends nothing, and first lets go of what it held: pads act on the game
    // only while its window is in front, as the keyboard does.
    void setEnabled(bool enabled);

    // Whether a game runs: pads are read the more often.
    void setGameRunning(bool running);

    size_t padCount() const { return m_pads.size(); }
    int pollInterval() const { return m_poll.interval(); }
    bool isPolling() const { return m_poll.isActive(); }

private:
    enum Control { DpadLeft, DpadRight, StickLeft, StickRight, FaceFire, TriggerFire, FaceThrust, TriggerThrust, ControlCount };
    struct Pad {
        void* controller; // SDL_GameController, owned
        std::array<bool, ControlCount> held {};
    };

    static uint16_t codeOf(Control control);
    void set(Pad& pad, Control control, bool down);
    void setAxis(Pad& pad, Control negative, Control positive, int value);
    void setTrigger(Pad& pad, Control control, int value);
    void removePad(int32_t instance);
    void pollSoonAfterDeviceChange();
    void devicesChanged();
    void startIfAPadIsThere();
    void updatePolling();

    KeySink m_keys;
    CommandSink m_commands;
    std::map<int32_t, Pad> m_pads; // by SDL joystick instance id
    std::map<uint16_t, int> m_holds; // how many controls hold each code, over all pads
    QTimer m_poll;
    QTimer m_settle; // polls a while after the devices change, until SDL has seen them
    int m_settlePolls { 0 };
    QFileSystemWatcher m_devices;
    const SdlLibrary* m_sdl { nullptr }; // once started
    // While waiting for a pad before SDL is loaded.
    QString m_devicesFolder;
    QString m_classesFolder;
    FailureSink m_failed;
    bool m_enabled { true };
};
