/*
 * Turns controller events into the game's key codes and two commands. A folder watch can hold SDL
 * back until a device looks like a pad; once it is started, poll empties SDL's queue on a timer,
 * opens and closes pads, and passes the mapped buttons and axes to set. There each pad's held
 * controls are noted and a count is kept for each code over all pads. Releases forced by a pulled
 * pad, a disabled one or the destructor go through set too, so counts and key-ups stay matched.
 */
#include "Shell/Input/Gamepads.h"

#include "Platform/Audio/SdlLibrary.h"

#include <QFile>
#include <dirent.h>
#include <linux/input-event-codes.h>

namespace {
// A stick or trigger counts as pressed past half way and as let go back under a quarter, so
// a stick held near the edge does not chatter.
constexpr int pressedFrom = 16384;
// Between the two limits a control keeps its state: 17000 presses it, 10000 leaves it down, 8000
// lets it go.
constexpr int releasedUnder = 8192;
// After the input devices change, SDL is read this often, this many times: a new device
// may take a moment before it can be opened.
constexpr int settleMilliseconds = 250;
// Twelve polls 250 ms apart cover three seconds.
constexpr int settlePolls = 12;

SDL_GameController* controllerOf(void* controller)
{
    return static_cast<SDL_GameController*>(controller);
}

// The kernel's words for what an event device has (its keys, its absolute axes): hexadecimal
// words of 64 bits, the highest first. Whether any from first to last is among them; true when
// they cannot be read.
bool hasAnyOf(const QString& capabilityFile, int first, int last)
{
    QFile file(capabilityFile);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QList<QByteArray> words = file.read(4096).trimmed().split(' ');
    constexpr int bitsAWord = 64;
    for (int key = first; key <= last; ++key) {
        // The last word holds bits 0 to 63, so words are counted from the end: key 304 is bit 48
        // of the fourth word before the last, which is index 0 when five are listed.
        qsizetype word = words.size() - 1 - key / bitsAWord;
        // The file lists no word this high, and the keys still to come lie as high or higher, so
        // none of them can be set.
        if (word < 0)
            return false;
        bool read = false;
        unsigned long long bits = words[word].toULongLong(&read, 16);
        if (!read)
            return true;
        if (bits >> (key % bitsAWord) & 1)
            return true;
    }
    return false;
}
}

bool Gamepads::mayHoldAPad(const QString& devices, const QString& classes)
{
    DIR* folder = opendir(QFile::encodeName(devices).constData());
    if (!folder)
        return false;
    bool found = false;
    while (dirent* entry = readdir(folder)) {
        QString name = QFile::decodeName(entry->d_name);
        if (name.startsWith(QLatin1String("js"))) {
            found = true;
        } else if (name.startsWith(QLatin1String("event"))) {
            QString capabilities = classes + QLatin1Char('/') + name + QLatin1String("/device/capabilities/");
            QString keys = capabilities + QLatin1String("key"), axes = capabilities + QLatin1String("abs");
            // A joystick's buttons, a pad's, or the extra ones some pads have; or a stick
            // without them: two absolute axes, and no pen or finger (a tablet, a touchpad).
            found = hasAnyOf(keys, BTN_JOYSTICK, BTN_THUMBR) || hasAnyOf(keys, BTN_TRIGGER_HAPPY, BTN_TRIGGER_HAPPY40)
                || (hasAnyOf(axes, ABS_X, ABS_X) && hasAnyOf(axes, ABS_Y, ABS_Y) && !hasAnyOf(keys, BTN_DIGI, BTN_TOOL_QUADTAP));
        }
        // One likely device is enough, and stopping here also keeps a later entry from overwriting
        // the result.
        if (found)
            break;
    }
    closedir(folder);
    return found;
}

Gamepads::Gamepads(KeySink keys, CommandSink commands, QObject* parent)
    : QObject(parent)
    , m_keys(std::move(keys))
    , m_commands(std::move(commands))
{
    // Only the pace is set here; the timer starts in updatePolling once a pad is open.
    m_poll.setInterval(idlePollMilliseconds);
    m_poll.callOnTimeout(this, &Gamepads::poll);
    m_settle.setInterval(settleMilliseconds);
    m_settle.callOnTimeout(this, [this] {
        poll();
        if (--m_settlePolls <= 0)
            m_settle.stop();
    });
    connect(&m_devices, &QFileSystemWatcher::directoryChanged, this, &Gamepads::devicesChanged);
}

Gamepads::~Gamepads()
{
    // The key-ups go out first, while the pads still tell what they hold. Pads are only ever added
    // by poll, which needs SDL, so with any in the map m_sdl is set.
    releaseAll();
    for (auto& [instance, pad] : m_pads)
        m_sdl->GameControllerClose(controllerOf(pad.controller));
    m_pads.clear();
    if (m_sdl)
        m_sdl->QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Gamepads::start(std::string& reason)
{
    if (m_sdl)
        return true;
    const SdlLibrary* sdl = SdlLibrary::shared();
    // Without SDL at all there are no pads; that was said once already.
    if (!sdl) {
        reason.clear();
        return false;
    }
    // Set before the start, as SDL reads it then: the program keeps its own handling of interrupt
    // and terminate signals.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl->InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        reason = sdl->GetError();
        return false;
    }
    m_sdl = sdl;
    // Where the system's input devices appear; without it, pads plugged in later are not
    // seen, and nothing is read while none is attached.
    if (m_devicesFolder.isEmpty())
        m_devices.addPath(QStringLiteral("/dev/input"));
    // Pads attached already are announced as added events too, so this first poll opens them and
    // sets the timer going.
    poll();
    return true;
}

void Gamepads::startWhenAPadIsThere(FailureSink failed, const QString& devices, const QString& classes)
{
    // Either sign means this was asked for before or SDL runs already; a second call would replace
    // the folders and the failure sink.
    if (m_sdl || !m_devicesFolder.isEmpty())
        return;
    m_failed = std::move(failed);
    m_devicesFolder = devices;
    m_classesFolder = classes;
    // Watched before the first look, so a device that appears between the two is still noticed.
    m_devices.addPath(devices);
    startIfAPadIsThere();
}

void Gamepads::startIfAPadIsThere()
{
    // The watch stays in place, so the next change in the folder looks again.
    if (!mayHoldAPad(m_devicesFolder, m_classesFolder))
        return;
    std::string reason;
    if (!start(reason)) {
        // Tried once: the watch goes, and nothing is tried again.
        m_devices.removePath(m_devicesFolder);
        if (m_failed)
            m_failed(reason);
    }
}

void Gamepads::devicesChanged()
{
    // Before SDL runs, a change is only a reason to look for a pad; afterwards SDL itself must be
    // given time to find it.
    if (m_sdl)
        pollSoonAfterDeviceChange();
    else
        startIfAPadIsThere();
}

uint16_t Gamepads::codeOf(Control control)
{
    switch (control) {
    case DpadLeft:
    case StickLeft:
        return 123;
    case DpadRight:
    case StickRight:
        return 124;
    case FaceFire:
    case TriggerFire:
        return 49;
    case FaceThrust:
    case TriggerThrust:
        return 126;
    case ControlCount:
        break;
    }
    return 0;
}

void Gamepads::set(Pad& pad, Control control, bool down)
{
    // Releases pass even while disabled, so nothing stays stuck down. A repeated state is dropped,
    // or the count below would drift from what is really held.
    if ((down && !m_enabled) || pad.held[control] == down)
        return;
    pad.held[control] = down;
    uint16_t code = codeOf(control);
    // With D-pad left and stick left both down, 123 has a count of 2 and was sent down twice;
    // letting one go leaves 1 and sends nothing, and the second brings 0 and the one key-up.
    int& holds = m_holds[code];
    if (down) {
        ++holds;
        m_keys(code, true);
    } else if (--holds == 0) {
        m_keys(code, false);
    }
}

void Gamepads::setAxis(Pad& pad, Control negative, Control positive, int value)
{
    // Each side is judged on its own, the negative first: a jump from -20000 to 20000 in one event
    // lets left go and then presses right. At -10000 left keeps its state while right is let go.
    if (value <= -pressedFrom)
        set(pad, negative, true);
    else if (value > -releasedUnder)
        set(pad, negative, false);
    if (value >= pressedFrom)
        set(pad, positive, true);
    else if (value < releasedUnder)
        set(pad, positive, false);
}

void Gamepads::setTrigger(Pad& pad, Control control, int value)
{
    if (value >= pressedFrom)
        set(pad, control, true);
    else if (value < releasedUnder)
        set(pad, control, false);
}

void Gamepads::poll()
{
    if (!m_sdl)
        return;
    SDL_Event event;
    m_sdl->PumpEvents();
    // Takes controller events one at a time until none is left; the range of types leaves the
    // others in the queue for the flush below.
    while (m_sdl->PeepEvents(&event, 1, SDL_GETEVENT, SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERDEVICEREMAPPED) > 0) {
        switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            // In an added event this number is a device index, but in the removed, button and axis
            // events it is the instance id. The id is therefore asked of the opened controller and
            // used as the map's key.
            SDL_GameController* controller = m_sdl->GameControllerOpen(event.cdevice.which);
            if (!controller)
                break;
            int32_t instance = m_sdl->JoystickInstanceID(m_sdl->GameControllerGetJoystick(controller));
            // A pad can be announced twice. SDL counts how often a controller is opened, so
            // closing the extra one leaves the first in use.
            if (m_pads.count(instance))
                m_sdl->GameControllerClose(controller);
            else
                m_pads.emplace(instance, Pad { controller });
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED:
            removePad(event.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            auto found = m_pads.find(event.cbutton.which);
            if (found == m_pads.end())
                break;
            bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
            switch (event.cbutton.button) {
            case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                set(found->second, DpadLeft, down);
                break;
            case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                set(found->second, DpadRight, down);
                break;
            case SDL_CONTROLLER_BUTTON_A:
                set(found->second, FaceFire, down);
                break;
            case SDL_CONTROLLER_BUTTON_B:
                set(found->second, FaceThrust, down);
                break;
            case SDL_CONTROLLER_BUTTON_START:
                // Start and Back act once on the press and have no key code, so they bypass set
                // and its counts and must check for a disabled pad themselves.
                if (down && m_enabled)
                    m_commands(Command::Pause);
                break;
            case SDL_CONTROLLER_BUTTON_BACK:
                if (down && m_enabled)
                    m_commands(Command::NewGame);
                break;
            default:
                break;
            }
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            auto found = m_pads.find(event.caxis.which);
            if (found == m_pads.end())
                break;
            switch (event.caxis.axis) {
            case SDL_CONTROLLER_AXIS_LEFTX:
                setAxis(found->second, StickLeft, StickRight, event.caxis.value);
                break;
            case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                setTrigger(found->second, TriggerFire, event.caxis.value);
                break;
            case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                setTrigger(found->second, TriggerThrust, event.caxis.value);
                break;
            default:
                break;
            }
            break;
        }
        default:
            break;
        }
    }
    // Nothing else of SDL's is wanted here: it must not pile up.
    m_sdl->FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Last, as the events just handled may have brought the first pad or taken the last.
    updatePolling();
}

void Gamepads::removePad(int32_t instance)
{
    auto found = m_pads.find(instance);
    if (found == m_pads.end())
        return;
    // Let go through set before the pad is erased, so a code that another pad still holds stays
    // down.
    for (int control = 0; control < ControlCount; ++control)
        set(found->second, static_cast<Control>(control), false);
    m_sdl->GameControllerClose(controllerOf(found->second.controller));
    m_pads.erase(found);
}

void Gamepads::releaseAll()
{
    for (auto& [instance, pad] : m_pads) {
        for (int control = 0; control < ControlCount; ++control)
            set(pad, static_cast<Control>(control), false);
    }
}

void Gamepads::setEnabled(bool enabled)
{
    // This clears the held marks, so a button kept down while pads are switched off and on again
    // does nothing until it is pressed anew.
    if (!enabled)
        releaseAll();
    m_enabled = enabled;
}

void Gamepads::setGameRunning(bool running)
{
    // A running timer goes on at the new pace; a stopped one stays stopped, so no pads still means
    // no wake-ups.
    m_poll.setInterval(running ? pollMilliseconds : idlePollMilliseconds);
}

void Gamepads::pollSoonAfterDeviceChange()
{
    // A further change during the wait starts the full count again, giving the newest device its
    // whole time.
    m_settlePolls = settlePolls;
    m_settle.start();
    poll();
}

void Gamepads::updatePolling()
{
    // An active timer is left alone, since starting it again on every poll would only restart its
    // interval.
    if (m_pads.empty())
        m_poll.stop();
    else if (!m_poll.isActive())
        m_poll.start();
}
