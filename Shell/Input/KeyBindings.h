#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Which keys of the keyboard stand for the game's four actions: at most two each, never one
// key for two actions. Whatever is bound, the game receives its own four key codes.
class KeyBindings {
public:
    enum class Action { TurnLeft, TurnRight, Thrust, Fire };
    static constexpr std::array<Action, 4> actions { Action::TurnLeft, Action::TurnRight, Action::Thrust, Action::Fire };
    static constexpr size_t keysPerAction = 2;

    // The game's key code for the action: 123, 124, 126, 49.
    static uint16_t gameCode(Action action);
    // "Turn left", for the player.
    static std::string label(Action action);
    // "left", for the settings file.
    static std::string name(Action action);
    // A Qt key's name as the player reads it and the settings file keeps it ("Space", "A").
    static std::string keyName(int qtKey);
    // The Qt key of such a name, or 0.
    static int keyNamed(const std::string& name);

    // The arrows and the space bar.
    KeyBindings();

    // The keys of the action, in the player's order.
    const std::vector<int>& keys(Action action) const;
    // Puts the key in the action's slot (0 or 1, or the next free one for a slot past the
    // end). False, with a line for the player, for a key that another action has or that
    // cannot be a game key (a modifier alone, Tab); nothing changes then.
    bool bind(Action action, size_t slot, int qtKey, std::string& refusal);
    // Takes the key in that slot away; an action may be left with none.
    void unbind(Action action, size_t slot);

    // Qt key to game key code, for the keyboard filter.
    std::map<int, uint16_t> table() const;

    // "Left, A" and back; false (nothing changed) for text that names no usable keys.
    std::string text(Action action) const;
    bool setText(Action action, const std::string& text, std::string& refusal);

    bool operator==(const KeyBindings&) const = default;

private:
    std::array<std::vector<int>, 4> m_keys;
};
