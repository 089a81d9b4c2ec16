/*
 * Keeps up to two Qt keys for each of the game's actions and gives them out as game key codes,
 * labels and settings text. Past the defaults, a new key comes in through bind, which refuses keys
 * the window needs and keys already taken. Reading settings text sends each name through bind on a
 * copy, which replaces the bindings only when all of them are accepted. So no key stands for two
 * actions, and the table can map each key to a single code.
 */
#include "Shell/Input/KeyBindings.h"

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <Qt>
#include <algorithm>

namespace {

size_t indexOf(KeyBindings::Action action)
{
    // The actions' values are the positions in m_keys, so they must keep running from 0 without
    // gaps.
    return static_cast<size_t>(action);
}

// Keys that never reach the field as a plain press: Control, Alt and Meta go to the menus,
// Tab moves the keyboard focus.
bool usable(int qtKey, std::string& refusal)
{
    switch (qtKey) {
    // 0 is what keyNamed returns for text that names no key, so it must not become a binding.
    case 0:
    case Qt::Key_unknown:
        refusal = "That key has no name the game can keep.";
        return false;
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        refusal = KeyBindings::keyName(qtKey) + " belongs to the menus and shortcuts.";
        return false;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        refusal = "Tab moves between the window's controls.";
        return false;
    default:
        return true;
    }
}

}

uint16_t KeyBindings::gameCode(Action action)
{
    switch (action) {
    case Action::TurnLeft:
        return 123;
    case Action::TurnRight:
        return 124;
    case Action::Thrust:
        return 126;
    case Action::Fire:
        return 49;
    }
    return 0;
}

std::string KeyBindings::label(Action action)
{
    switch (action) {
    case Action::TurnLeft:
        return "Turn left";
    case Action::TurnRight:
        return "Turn right";
    case Action::Thrust:
        return "Thrust";
    case Action::Fire:
        return "Fire";
    }
    return {};
}

std::string KeyBindings::name(Action action)
{
    switch (action) {
    case Action::TurnLeft:
        return "left";
    case Action::TurnRight:
        return "right";
    case Action::Thrust:
        return "thrust";
    case Action::Fire:
        return "fire";
    }
    return {};
}

std::string KeyBindings::keyName(int qtKey)
{
    // The portable form does not follow the player's language, so saved names can be read back
    // under another one.
    return QKeySequence(qtKey).toString(QKeySequence::PortableText).toStdString();
}

int KeyBindings::keyNamed(const std::string& name)
{
    // "Ctrl+A" carries a modifier and "A, B" makes two keys, so both give 0.
    QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(name).trimmed(), QKeySequence::PortableText);
    // One key, no modifiers: a chord is not a game key.
    if (sequence.count() != 1 || sequence[0].keyboardModifiers() != Qt::NoModifier)
        return 0;
    return sequence[0].key();
}

KeyBindings::KeyBindings()
{
    m_keys[indexOf(Action::TurnLeft)] = { Qt::Key_Left };
    m_keys[indexOf(Action::TurnRight)] = { Qt::Key_Right };
    m_keys[indexOf(Action::Thrust)] = { Qt::Key_Up };
    m_keys[indexOf(Action::Fire)] = { Qt::Key_Space };
}

const std::vector<int>& KeyBindings::keys(Action action) const
{
    return m_keys[indexOf(action)];
}

bool KeyBindings::bind(Action action, size_t slot, int qtKey, std::string& refusal)
{
    // All the checks come before the first write, so a refusal leaves the bindings as they were.
    if (!usable(qtKey, refusal))
        return false;
    for (Action other : actions) {
        const std::vector<int>& keys = m_keys[indexOf(other)];
        if (std::find(keys.begin(), keys.end(), qtKey) == keys.end())
            continue;
        // The action's own keys count as well, whatever the slot: putting Left in slot 0, where it
        // already is, is refused too.
        if (other == action) {
            refusal = keyName(qtKey) + " is already a key for " + label(action) + ".";
            return false;
        }
        refusal = keyName(qtKey) + " is already the key for " + label(other) + ": choose another, or change that one first.";
        return false;
    }
    std::vector<int>& keys = m_keys[indexOf(action)];
    // With only Left bound, slot 1 adds a second key. With Left and A bound, slot 1 replaces A,
    // and so does a slot past the end, so the list stays within two.
    if (slot < keys.size())
        keys[slot] = qtKey;
    else if (keys.size() < keysPerAction)
        keys.push_back(qtKey);
    else
        keys.back() = qtKey;
    return true;
}

void KeyBindings::unbind(Action action, size_t slot)
{
    std::vector<int>& keys = m_keys[indexOf(action)];
    // A later key moves down: taking slot 0 from Left and A leaves A in slot 0. A slot past the
    // end changes nothing.
    if (slot < keys.size())
        keys.erase(keys.begin() + static_cast<long>(slot));
}

std::map<int, uint16_t> KeyBindings::table() const
{
    std::map<int, uint16_t> table;
    for (Action action : actions) {
        // An action without keys adds no entry, so the table holds between none and eight.
        for (int key : m_keys[indexOf(action)])
            table[key] = gameCode(action);
    }
    return table;
}

std::string KeyBindings::text(Action action) const
{
    std::string text;
    for (int key : m_keys[indexOf(action)])
        text += (text.empty() ? "" : ", ") + keyName(key);
    return text;
}

bool KeyBindings::setText(Action action, const std::string& text, std::string& refusal)
{
    // Parsed whole into a copy: a line that is wrong in any part changes nothing.
    KeyBindings changed = *this;
    // Emptied first, so a key the action already has can be named again without being refused as a
    // duplicate. The other actions keep theirs, so a clash with them is still found.
    changed.m_keys[indexOf(action)].clear();
    // "," is itself a key: the names are parted by ", ".
    const QStringList names = QString::fromStdString(text).split(QStringLiteral(", "), Qt::SkipEmptyParts);
    // Checked before any name is bound, since bind would put a third key over the second instead
    // of refusing it.
    if (names.isEmpty() || static_cast<size_t>(names.size()) > keysPerAction) {
        refusal = "\"" + text + "\" is not one or two keys.";
        return false;
    }
    for (const QString& name : names) {
        int key = keyNamed(name.toStdString());
        if (!key) {
            refusal = "\"" + name.toStdString() + "\" is not a key.";
            return false;
        }
        // This slot is past the end of any list here, so each name is added after the last and the
        // keys keep the order of the text.
        if (!changed.bind(action, keysPerAction, key, refusal))
            return false;
    }
    *this = changed;
    // Reached only when every name was accepted; the refusal text is left untouched.
    return true;
}
