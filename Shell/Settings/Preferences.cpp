/*
 * Holds the player's settings in memory and mirrors them in one settings file. The constructor
 * reads the file through Reader, which checks each value and collects the keys of those it
 * refuses. Afterwards each setter that really changes something goes through changed() to save(),
 * which writes all settings anew; only the window's geometry takes another way. m_keepFile ties
 * the two halves together: read() sets it when the file has a fault, and the first real choice
 * clears it. boardChoiceIn() uses the same Reader without a Preferences object.
 */
#include "Shell/Settings/Preferences.h"

#include <QDir>
#include <QStandardPaths>
#include <cstdio>

namespace {

// These strings are the file's format. With one renamed, the value stored under the old key counts
// as absent and the setting falls back to its default.
const QString volumeKey = QStringLiteral("sound/volume");
const QString mutedKey = QStringLiteral("sound/muted");
const QString pauseKey = QStringLiteral("game/pauseWhenInactive");
const QString fullScreenKey = QStringLiteral("window/fullScreen");
const QString pixelExactKey = QStringLiteral("window/pixelExact");
const QString effectsKey = QStringLiteral("window/effects");
const QString geometryKey = QStringLiteral("window/geometry");
const QString shareKey = QStringLiteral("board/share");
const QString addressKey = QStringLiteral("board/address");
constexpr int longestAddress = 1000;

QString keysKey(KeyBindings::Action action)
{
    return QStringLiteral("keys/") + QString::fromStdString(KeyBindings::name(action));
}

void complain(const std::string& line)
{
    std::fprintf(stderr, "rockfield: %s\n", line.c_str());
}

// A value read back: absent keeps the default; anything but what this program writes is
// a fault in the file.
class Reader {
public:
    explicit Reader(const SettingsFile::Values& values)
        : m_values(values)
    {
    }

    // Only the exact words "true" and "false" count: "1" or "True" is a fault and leaves the value
    // as it was.
    void flag(const QString& key, bool& value)
    {
        auto found = m_values.find(key);
        if (found == m_values.end())
            return;
        QString text = found->second.toString();
        if (text == QLatin1String("true") || text == QLatin1String("false"))
            value = text == QLatin1String("true");
        else
            fault(key);
    }

    // Both ends of the range are allowed. For the volume, 0 to 100, "100" is taken, while "101"
    // and "loud" are faults and the default stays.
    void number(const QString& key, int& value, int lowest, int highest)
    {
        auto found = m_values.find(key);
        if (found == m_values.end())
            return;
        bool ok = false;
        int number = found->second.toString().toInt(&ok);
        if (ok && number >= lowest && number <= highest)
            value = number;
        else
            fault(key);
    }

    // Raw bytes have no form to check here, so this reader never reports a fault.
    void bytes(const QString& key, QByteArray& value)
    {
        auto found = m_values.find(key);
        if (found != m_values.end())
            value = found->second.toByteArray();
    }

    void text(const QString& key, QString& value, int longest)
    {
        auto found = m_values.find(key);
        if (found == m_values.end())
            return;
        QString text = found->second.toString();
        if (text.size() <= longest && !text.contains(QLatin1Char('\n')))
            value = text;
        else
            fault(key);
    }

    // All or nothing: the new bindings are built in a copy, and one refused text leaves every
    // action with the keys it had. An action missing from the file is no fault and takes the text
    // of its present keys.
    void keys(KeyBindings& bindings)
    {
        KeyBindings read = bindings;
        // The copy is emptied first, so that each text is set beside only those already read and
        // not beside defaults about to be replaced. The loop ends because unbinding index 0
        // shortens the list each time.
        for (KeyBindings::Action action : KeyBindings::actions) {
            while (!read.keys(action).empty())
                read.unbind(action, 0);
        }
        for (KeyBindings::Action action : KeyBindings::actions) {
            auto found = m_values.find(keysKey(action));
            // A value with commas can come back as a list of strings; joining it gives setText()
            // one text either way, as a single string becomes a list of one.
            std::string text = found == m_values.end() ? bindings.text(action) : found->second.toStringList().join(QStringLiteral(", ")).toStdString();
            std::string refusal;
            if (!read.setText(action, text, refusal)) {
                fault(keysKey(action));
                return;
            }
        }
        bindings = read;
    }

    const QStringList& faults() const { return m_faults; }

private:
    void fault(const QString& key) { m_faults.append(key); }

    // A reference, not a copy: the values must outlive the reader.
    const SettingsFile::Values& m_values;
    QStringList m_faults;
};

}

QString Preferences::defaultPath()
{
    // The generic folder, not the application's own, so the path does not depend on the
    // application name set in Qt.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/rockfield/rockfield.conf");
}

Preferences::Preferences(QString path, QObject* parent)
    : QObject(parent)
    , m_file(std::move(path))
{
    read();
}

// Two kinds of trouble: a file that cannot be read leaves every member at its initial value, while
// a file with some bad values loses only those. Both keep the file from being overwritten for now.
void Preferences::read()
{
    SettingsFile::Values values;
    if (!m_file.read(values, m_problem)) {
        m_problem += "; using the default settings";
        m_keepFile = true;
        complain(m_problem);
        return;
    }
    Reader reader(values);
    reader.number(volumeKey, m_volume, 0, fullVolume);
    reader.flag(mutedKey, m_muted);
    reader.flag(pauseKey, m_pauseWhenInactive);
    reader.flag(fullScreenKey, m_fullScreen);
    reader.flag(pixelExactKey, m_pixelExact);
    reader.flag(effectsKey, m_effects);
    reader.bytes(geometryKey, m_windowGeometry);
    reader.keys(m_keys);
    reader.flag(shareKey, m_shareScores);
    reader.text(addressKey, m_boardAddress, longestAddress);
    if (!reader.faults().isEmpty()) {
        m_problem = "the settings file " + m_file.path().toStdString() + " has values this game cannot use (" + reader.faults().join(QStringLiteral(", ")).toStdString() + "); using the defaults for those";
        m_keepFile = true;
        complain(m_problem);
    }
}

void Preferences::setVolume(int volume)
{
    // Clamped before the comparison: at full volume, a request for 120 becomes 100 and counts as
    // no change, so nothing is written or signalled.
    volume = std::clamp(volume, 0, fullVolume);
    if (volume == m_volume)
        return;
    m_volume = volume;
    changed();
    // Sent last, so that whoever listens finds the new value already in place.
    emit soundChanged();
}

void Preferences::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    changed();
    emit soundChanged();
}

void Preferences::setPauseWhenInactive(bool pause)
{
    if (pause == m_pauseWhenInactive)
        return;
    m_pauseWhenInactive = pause;
    changed();
}

void Preferences::setKeys(const KeyBindings& keys)
{
    if (keys == m_keys)
        return;
    m_keys = keys;
    changed();
    emit keysChanged();
}

void Preferences::setFullScreen(bool fullScreen)
{
    if (fullScreen == m_fullScreen)
        return;
    m_fullScreen = fullScreen;
    changed();
}

void Preferences::setPixelExact(bool pixelExact)
{
    if (pixelExact == m_pixelExact)
        return;
    m_pixelExact = pixelExact;
    changed();
}

void Preferences::setShareScores(bool share)
{
    if (share == m_shareScores)
        return;
    m_shareScores = share;
    changed();
}

void Preferences::setBoardAddress(const QString& address)
{
    // Cut to the length Reader::text() accepts, since a longer address would be written now and
    // refused as a fault at the next start.
    QString kept = address.trimmed().left(longestAddress);
    if (kept == m_boardAddress)
        return;
    m_boardAddress = kept;
    changed();
}

Preferences::BoardChoice Preferences::boardChoiceIn(const QString& path)
{
    SettingsFile::Values values;
    std::string problem;
    BoardChoice choice;
    // A bad value among those read keeps its default, and the reader's faults are dropped without
    // a word: this may run before every sending.
    if (!SettingsFile(path).read(values, problem))
        return choice;
    Reader reader(values);
    reader.flag(shareKey, choice.share);
    reader.text(addressKey, choice.address, longestAddress);
    return choice;
}

void Preferences::setEffects(bool shown)
{
    if (shown == m_effects)
        return;
    m_effects = shown;
    changed();
}

void Preferences::setWindowGeometry(const QByteArray& geometry)
{
    if (geometry == m_windowGeometry)
        return;
    // Remembered even when the file is left alone, so it is written along with the player's next
    // real change. It does not go through changed(), which would clear m_keepFile.
    m_windowGeometry = geometry;
    if (!m_keepFile)
        save();
}

void Preferences::changed()
{
    // Cleared before the save: from here on the file is this program's again, and a moved window
    // may write it too.
    m_keepFile = false;
    save();
}

void Preferences::save()
{
    SettingsFile::Values values {
        { volumeKey, m_volume },
        { mutedKey, m_muted },
        { pauseKey, m_pauseWhenInactive },
        { fullScreenKey, m_fullScreen },
        { pixelExactKey, m_pixelExact },
        { shareKey, m_shareScores },
        { effectsKey, m_effects },
    };
    // An empty address or geometry is left out, which reads back as absent and so as the empty
    // default.
    if (!m_boardAddress.isEmpty())
        values[addressKey] = m_boardAddress;
    if (!m_windowGeometry.isEmpty())
        values[geometryKey] = m_windowGeometry;
    // Every action is written, even one without keys: if it were absent, the next start would give
    // it its default keys again.
    for (KeyBindings::Action action : KeyBindings::actions)
        values[keysKey(action)] = QString::fromStdString(m_keys.text(action));
    std::string problem;
    if (m_file.write(values, problem)) {
        // A save that works arms the message again, so a later failure is reported anew.
        m_saveFailed = false;
        return;
    }
    // Once: every later change would say the same.
    if (!m_saveFailed)
        complain(problem + "; the settings last only until the game ends");
    m_saveFailed = true;
}
