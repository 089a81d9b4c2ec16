#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The ten best games: name, score, level reached, when, and the replay that shows it. Kept
// best first; of two equal scores the earlier game stands higher.
struct ScoreEntry {
    std::string name;
    int32_t score { 0 };
    int32_t level { 0 };
    std::string date; // UTC, "2026-12-23T21:30:00Z"
    std::string replay; // a file name in the replay folder, or empty
    bool operator==(const ScoreEntry&) const = default;
};

class ScoreTable {
public:
    static constexpr size_t size = 10;
    static constexpr size_t longestName = 40; // characters

    const std::vector<ScoreEntry>& entries() const { return m_entries; }
    int32_t best() const { return m_entries.empty() ? 0 : m_entries.front().score; }
    // Whether a game of this score would enter the table.
    bool admits(int32_t score) const;
    // Puts the entry in its place (it may fall off the end); true when it stays.
    bool add(ScoreEntry entry);

    // The file's text: a version line, then one entry a line, its fields split by tabs.
    std::string text() const;
    // A table, or what is wrong with the text in a few words.
    using ReadResult = std::variant<ScoreTable, std::string>;
    static ReadResult read(std::string_view text);

    // A name as the table keeps it: control characters and tabs made spaces, spaces at the
    // ends gone, at most longestName characters of valid UTF-8; empty for none.
    static std::string cleanName(std::string_view typed);

private:
    std::vector<ScoreEntry> m_entries;
};
