#pragma once

#include "Shell/Input/KeyBindings.h"

#include <QDialog>
#include <QPushButton>
#include <array>

class Preferences;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

// A button that shows a key and, once clicked, takes the next key pressed as its new one.
// Escape gives up; Delete or Backspace leaves the slot empty.
class KeySlot : public QPushButton {
    Q_OBJECT

public:
    explicit KeySlot(QWidget* parent = nullptr);
    void showKey(int qtKey);
    bool isListening() const { return m_listening; }

signals:
    void keyChosen(int qtKey); // 0 to clear the slot

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void listen();
    void stopListening();

    int m_key { 0 };
    bool m_listening { false };
};

// Preferences: sound, keys, pausing when the window goes to the back, and sharing scores
// with a board (its address is taken once it is written out). Every change is
// applied and kept at once; a key that another action has is refused with a line that says
// which.
class PreferencesDialog : public QDialog {
    Q_OBJECT

public:
    PreferencesDialog(Preferences* preferences, QWidget* parent = nullptr);

    KeySlot* slot(KeyBindings::Action action, size_t index) const;
    QLabel* message() const { return m_message; }

private:
    void choose(KeyBindings::Action action, size_t index, int qtKey);
    void showPreferences();
    void addBoardChoices(QLayout* layout);

    Preferences* m_preferences; // not owned
    QSlider* m_volume;
    QCheckBox* m_mute;
    QCheckBox* m_pause;
    QCheckBox* m_share;
    QLineEdit* m_boardAddress;
    std::array<std::array<KeySlot*, KeyBindings::keysPerAction>, KeyBindings::actions.size()> m_slots;
    QLabel* m_message;
};
