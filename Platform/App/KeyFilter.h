#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Turns the window system's key presses and releases (Qt key numbers) into the game's
// key-downs and key-ups. The window system repeats a held key as release-press pairs and says
// nothing of keys held when the window loses the keyboard: the game sees every repeated press
// as a key-down, no repeated release, and a key-up for each held key when the focus goes.
class KeyFilter {
public:
    // What every key but the game's four turns into.
    static constexpr uint16_t otherKey = 0xFFFF;

    // Space 49, left 123, right 124, up arrow 126, anything else otherKey.
    static uint16_t keyCodeFor(int qtKey);

    // The code to send as a key-down.
    uint16_t press(int qtKey);
    // The code to send as a key-up, or none for a repeat's release or a key not held here.
    std::optional<uint16_t> release(int qtKey, bool autoRepeat);
    // Key-ups for every key still held, oldest first; they are held no more.
    std::vector<uint16_t> releaseAll();

    bool isHeld(int qtKey) const;

private:
    std::vector<int> m_held; // Qt keys, in the order they went down
};
