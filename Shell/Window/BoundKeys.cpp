/*
 * Finds which keyboard keys lead to a game code in a key table, and turns them into text for the
 * player. An action is known by the code of one fixed key, whichever keys the table gives it.
 */
#include "Shell/Window/BoundKeys.h"

#include <QKeySequence>
#include <QStringList>

uint16_t BoundKeys::turnLeft()
{
    return KeyFilter::keyCodeFor(Qt::Key_Left);
}

uint16_t BoundKeys::turnRight()
{
    return KeyFilter::keyCodeFor(Qt::Key_Right);
}

uint16_t BoundKeys::thrust()
{
    return KeyFilter::keyCodeFor(Qt::Key_Up);
}

uint16_t BoundKeys::fire()
{
    return KeyFilter::keyCodeFor(Qt::Key_Space);
}

// Goes through the whole table, since it is keyed by Qt key and several keys may share a code; the
// result is empty when none has it.
std::vector<int> BoundKeys::keysFor(const KeyFilter::Table& table, uint16_t code)
{
    std::vector<int> keys;
    for (const auto& [qtKey, gameCode] : table) {
        if (gameCode == code)
            keys.push_back(qtKey);
    }
    return keys;
}

QString BoundKeys::name(int qtKey, bool arrowGlyphs)
{
    struct Arrow {
        int key;
        const char16_t* glyph;
        const char* words;
    };
    static constexpr Arrow arrows[] = {
        { Qt::Key_Left, u"\u2190", "Left arrow" },
        { Qt::Key_Up, u"\u2191", "Up arrow" },
        { Qt::Key_Right, u"\u2192", "Right arrow" },
        { Qt::Key_Down, u"\u2193", "Down arrow" },
    };
    // Arrows are looked up first; any other key gets Qt's name for it on this platform.
    for (const Arrow& arrow : arrows) {
        if (arrow.key == qtKey)
            return arrowGlyphs ? QString::fromUtf16(arrow.glyph) : QString::fromLatin1(arrow.words);
    }
    return QKeySequence(qtKey).toString(QKeySequence::NativeText);
}

QString BoundKeys::names(const KeyFilter::Table& table, uint16_t code, const QString& separator, bool arrowGlyphs)
{
    QStringList shown;
    for (int qtKey : keysFor(table, code))
        shown << name(qtKey, arrowGlyphs);
    // Joining an empty list would give an empty string, so a code without keys gets its own text.
    return shown.isEmpty() ? QStringLiteral("(none)") : shown.join(separator);
}
