/*
 * Keeps the best scores in rank order and converts them to and from a tab-separated text with a
 * header line. Reading is strict: an entry must have valid fields, a name that cleanName would
 * leave unchanged, and its proper place in the order, or the whole text is refused with a reason.
 * Adding and reading share one ordering, so a table built by adding entries passes the order check
 * when it is read back.
 */
#include "Records/ScoreTable.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr std::string_view header = "rockfield-scores 1";
// A score file this long is no score file of ours.
constexpr size_t longestText = 64 * 1024;

// Higher scores come first, and the earlier date wins a tie. Dates of the fixed shape put the year
// first and have padded digits, so comparing them as strings compares them in time.
bool before(const ScoreEntry& a, const ScoreEntry& b)
{
    if (a.score != b.score)
        return a.score > b.score;
    return a.date < b.date;
}

// Empty fields are kept and there is always at least one: "a,,b" split at commas gives "a", "" and
// "b", and an empty line gives one empty field.
std::vector<std::string_view> split(std::string_view line, char separator)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

// Signs and spaces are refused by the digit test, and from_chars refuses what does not fit:
// 2147483647 passes, 2147483648 does not.
bool positive(std::string_view field, int32_t& value)
{
    if (field.empty() || field.size() > 10 || field.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size() && value > 0;
}

// "2026-12-23T21:30:00Z", digits where digits go.
bool isDate(std::string_view field)
{
    constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
    if (field.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd' ? !(field[i] >= '0' && field[i] <= '9') : field[i] != shape[i])
            return false;
    }
    return true;
}

// A plain file name of the replay folder: never a path that leads elsewhere.
bool isReplayName(std::string_view field)
{
    constexpr std::string_view suffix = ".replay";
    if (field.size() <= suffix.size() || field.size() > 100 || field.substr(field.size() - suffix.size()) != suffix || field.front() == '.')
        return false;
    // No slash is among these characters, so the name cannot reach into another folder.
    return std::all_of(field.begin(), field.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
    });
}

// The length of the UTF-8 sequence that starts the text, or 0 when it is not valid.
size_t utf8Length(std::string_view text)
{
    // The text must not be empty, since its first byte is read at once.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || length > text.size())
        return 0;
    // Keeps the lead byte's payload bits. For the bytes C3 A9 the length is 2, the mask 0x1f
    // leaves 3, and the next byte makes it 3 << 6 | 0x29, which is 0xE9.
    uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
        code = code << 6 | (byte(i) & 0x3f);
    }
    // Overlong forms, surrogates and what lies past the last code point are not text.
    constexpr uint32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
    // The table is indexed by length: C0 AF decodes to 0x2F, below the 0x80 that two bytes must
    // reach, and is refused.
    if (code < least[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
        return 0;
    return length;
}

}

bool ScoreTable::admits(int32_t score) const
{
    // In a full table a score must beat the last one; a tie is not enough. The last entry is
    // looked at only when the table is full.
    return score > 0 && (m_entries.size() < size || score > m_entries.back().score);
}

bool ScoreTable::add(ScoreEntry entry)
{
    // Finds the place after entries that rank the same, so an earlier arrival stays ahead of an
    // equal one.
    auto place = std::upper_bound(m_entries.begin(), m_entries.end(), entry, before);
    size_t index = static_cast<size_t>(place - m_entries.begin());
    if (index >= size)
        return false;
    m_entries.insert(place, std::move(entry));
    // The new entry has pushed the lowest one past the limit, and that one is dropped.
    if (m_entries.size() > size)
        m_entries.resize(size);
    return true;
}

std::string ScoreTable::text() const
{
    std::string text(header);
    text += '\n';
    for (const ScoreEntry& entry : m_entries) {
        // The name goes last, and "-" stands for no replay, so that field is not empty.
        text += std::to_string(entry.score) + '\t' + std::to_string(entry.level) + '\t' + entry.date + '\t'
            + (entry.replay.empty() ? std::string("-") : entry.replay) + '\t' + entry.name + '\n';
    }
    return text;
}

ScoreTable::ReadResult ScoreTable::read(std::string_view text)
{
    if (text.size() > longestText)
        return std::string("it is far too long for a score table");
    // Each line written ends in a newline, so text without one at its end has lost part of its
    // last line.
    if (text.empty() || text.back() != '\n')
        return std::string("it is cut short");
    // Without this, split would give an empty line at the end, which would be refused as an entry.
    text.remove_suffix(1);
    std::vector<std::string_view> lines = split(text, '\n');
    if (lines.front() != header)
        return std::string("it is not a Rockfield score table");
    if (lines.size() - 1 > size)
        return std::string("it holds more than ten entries");
    ScoreTable table;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string_view> fields = split(lines[i], '\t');
        std::string where = "line " + std::to_string(i + 1);
        ScoreEntry entry;
        if (fields.size() != 5)
            return where + " is not an entry";
        if (!positive(fields[0], entry.score) || !positive(fields[1], entry.level))
            return where + " has no score or level";
        if (!isDate(fields[2]))
            return where + " has no date";
        if (fields[3] != "-" && !isReplayName(fields[3]))
            return where + " names no replay file";
        entry.name = std::string(fields[4]);
        entry.date = std::string(fields[2]);
        entry.replay = fields[3] == "-" ? std::string() : std::string(fields[3]);
        // The name must already be in its cleaned form: one with a space at its end, for instance,
        // is refused rather than mended.
        if (entry.name.empty() || cleanName(entry.name) != entry.name)
            return where + " has no name";
        // Entries that rank the same pass, as neither comes before the other.
        if (!table.m_entries.empty() && before(entry, table.m_entries.back()))
            return where + " is out of order";
        table.m_entries.push_back(std::move(entry));
    }
    return table;
}

std::string ScoreTable::cleanName(std::string_view typed)
{
    std::string name;
    size_t characters = 0;
    // The limit counts code points, not bytes, and spaces trimmed later still use it up.
    while (!typed.empty() && characters < longestName) {
        size_t length = utf8Length(typed);
        if (length == 0) {
            // Drops one bad byte and tries again from the next, without counting it.
            typed.remove_prefix(1);
            continue;
        }
        auto lead = static_cast<unsigned char>(typed.front());
        // Control characters become spaces, so a tab or newline in a name cannot split the entry
        // it is written in.
        name += length == 1 && (lead < 0x20 || lead == 0x7f) ? std::string(" ") : std::string(typed.substr(0, length));
        typed.remove_prefix(length);
        ++characters;
    }
    // A name of nothing but spaces comes out empty.
    size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    size_t last = name.find_last_not_of(' ');
    return name.substr(first, last - first + 1);
}
