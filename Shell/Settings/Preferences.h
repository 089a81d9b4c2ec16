#pragma once

#include "Shell/Input/KeyBindings.h"
#include "Shell/Settings/SettingsFile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// What the player has chosen, kept between runs in the settings file: volume and mute, the
// keys, whether the game pauses when the window goes to the back (off: the game runs on and
// held keys are let go), the window's place and size, full screen and pixel-exact scaling,
// whether the effects show over the field, and whether the scores go to a board and its
// address (off and empty unless the player asks).
//
// A file that cannot be read or is spoilt never stops the game: its settings are the
// defaults, one line on stderr says so, and the file stays as it is until the player changes
// a setting. Then, and at every later change, the whole file is written anew.
class Preferences : public QObject {
    Q_OBJECT

public:
    static constexpr int fullVolume = 100;

    // rockfield/rockfield.conf in the user's configuration folder ($XDG_CONFIG_HOME).
    static QString defaultPath();

    explicit Preferences(QString path, QObject* parent = nullptr);

    int volume() const { return m_volume; } // 0 to fullVolume
    bool muted() const { return m_muted; }
    bool pauseWhenInactive() const { return m_pauseWhenInactive; }
    const KeyBindings& keys() const { return m_keys; }
    bool fullScreen() const { return m_fullScreen; }
    bool pixelExact() const { return m_pixelExact; }
    bool effects() const { return m_effects; }
    const QByteArray& windowGeometry() const { return m_windowGeometry; }
    bool shareScores() const { return m_shareScores; }
    const QString& boardAddress() const { return m_boardAddress; }

    // The board choice as the file at the path holds it now, read quietly (the defaults for
    // a file that cannot be read): whoever sends scores asks before each sending.
    struct BoardChoice {
        bool share { false };
        QString address;
    };
    static BoardChoice boardChoiceIn(const QString& path);

    void setVolume(int volume);
    void setMuted(bool muted);
    void setPauseWhenInactive(bool pause);
    void setKeys(const KeyBindings& keys);
    void setFullScreen(bool fullScreen);
    void setPixelExact(bool pixelExact);
    void setShareScores(bool share);
    void setBoardAddress(const QString& address);
    void setEffects(bool shown);
    // The window's place is no choice of the player's: alone it never writes over a file
    // that could not be read.
    void setWindowGeometry(const QByteArray& geometry);

    // The one line said about the file at start-up, empty if it was fine.
    const std::string& problem() const { return m_problem; }

signals:
    void soundChanged();
    void keysChanged();

private:
    void read();
    void changed();
    void save();

    SettingsFile m_file;
    int m_volume { fullVolume };
    bool m_muted { false };
    bool m_pauseWhenInactive { false };
    KeyBindings m_keys;
    bool m_fullScreen { false };
    bool m_pixelExact { false };
    bool m_effects { true };
    QByteArray m_windowGeometry;
    bool m_shareScores { false };
    QString m_boardAddress;

    std::string m_problem;
    bool m_keepFile { false }; // the file could not be read: leave it until the player chooses
    bool m_saveFailed { false }; // said once
};
