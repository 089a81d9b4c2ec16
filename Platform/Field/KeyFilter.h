#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// Turns the window system's key presses and releases (Qt key numbers) into the game's
// key-downs and key-ups. The window system repeats a held key as release-press pairs and says
// nothing of keys held when the window loses the keyboard: the game sees every repeated press
// as a key-down, no repeated release, and a key-up for each held key when the focus goes.
//
// Which keys are the game's four is a table (the player may bind two keys to one action):
// a game code comes up only when the last key held for it does, and a key comes up as the
// code it went down as, even if the table changed in between.
class KeyFilter {
public:
    // What every key but the game's four turns into.
    static constexpr uint16_t otherKey = 0xFFFF;
    using Table = std::map<int, uint16_t>; // Qt key to game code

    // Space 49, left 123, right 124, up arrow 126.
    static Table defaultTable();
    // The code of a Qt key under the default table, otherKey for any other.
    static uint16_t keyCodeFor(int qtKey);

    void setTable(Table table) { m_table = std::move(table); }
    const Table& table() const { return m_table; }
    uint16_t codeFor(int qtKey) const;

    // The code to send as a key-down.
    uint16_t press(int qtKey);
    // The code to send as a key-up, or none for a repeat's release, a key not held here, or
    // a game code that another held key still holds.
    std::optional<uint16_t> release(int qtKey, bool autoRepeat);
    // Key-ups for every key still held, oldest first, each game code once; they are held no
    // more.
    std::vector<uint16_t> releaseAll();

    bool isHeld(int qtKey) const;
    // Whether a key held here stands for the game code.
    bool holdsCode(uint16_t code) const;

private:
    struct Held {
        int qtKey;
        uint16_t code; // as it went down
    };

    Table m_table { defaultTable() };
    std::vector<Held> m_held; // in the order they went down
};
