#include "tools/board/BoardName.h"

#include "Records/ScoreTable.h"

namespace {

// The code point of one UTF-8 sequence that the table's cleaning has already found valid.
char32_t codePoint(std::string_view sequence)
{
    auto byte = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
    switch (sequence.size()) {
    case 2:
        return ((byte(0) & 0x1f) << 6) | (byte(1) & 0x3f);
    case 3:
        return ((byte(0) & 0x0f) << 12) | ((byte(1) & 0x3f) << 6) | (byte(2) & 0x3f);
    case 4:
        return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3f) << 12) | ((byte(2) & 0x3f) << 6) | (byte(3) & 0x3f);
    default:
        return byte(0);
    }
}

bool hidesOrReorders(char32_t c)
{
    return (c >= 0x80 && c <= 0x9f) // C1 controls
        || c == 0x061c // Arabic letter mark
        || (c >= 0x200b && c <= 0x200f) // zero-width space, joiners, LTR and RTL marks
        || (c >= 0x2028 && c <= 0x202e) // line and paragraph separators, embeddings, overrides
        || (c >= 0x2060 && c <= 0x2069) // word joiner, invisible operators, isolates
        || c == 0xfeff;
}

size_t sequenceLength(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
}

}

std::string boardName(std::string_view given)
{
    std::string cleaned = ScoreTable::cleanName(given);
    std::string name;
    for (size_t at = 0; at < cleaned.size();) {
        size_t length = sequenceLength(static_cast<unsigned char>(cleaned[at]));
        std::string_view sequence = std::string_view(cleaned).substr(at, length);
        name += hidesOrReorders(codePoint(sequence)) ? std::string(" ") : std::string(sequence);
        at += length;
    }
    // The spaces left where such characters stood are trimmed as the table trims its own.
    return ScoreTable::cleanName(name);
}
