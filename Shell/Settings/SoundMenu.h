#pragma once

#include <QObject>

class MixerSoundOutput;
class Preferences;
class QAction;
class QMenuBar;
class QSlider;

// The Sound menu: Mute (Ctrl+M), Louder (Ctrl+=), Softer (Ctrl+-) and a volume slider, all
// applied at once and kept in the preferences. None of its shortcuts is a key of the game's:
// keys with Control go to the menus.
class SoundMenu : public QObject {
    Q_OBJECT

public:
    static constexpr int step = 10;

    // Applies the preferences' sound to the speakers now and at every change.
    SoundMenu(QMenuBar* menuBar, Preferences* preferences, MixerSoundOutput* speakers);

    QAction* muteAction() const { return m_mute; }
    QSlider* volumeSlider() const { return m_slider; }

    // The speakers' gain for a volume setting: the square, so that the slider's middle
    // sounds about half as loud.
    static float gainFor(int volume);

private:
    Preferences* m_preferences; // not owned: the window's
    MixerSoundOutput* m_speakers; // not owned
    QAction* m_mute; // owned by the menu
    QSlider* m_slider; // owned by the menu
};
