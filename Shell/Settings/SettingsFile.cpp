#include "Shell/Settings/SettingsFile.h"

#include "Records/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryFile>

namespace {

// What this program writes is well under a kilobyte.
constexpr qint64 largestFile = 64 * 1024;

// QSettings reads nearly anything as some values: the file is first checked to be text made
// of sections, settings and comments, as this program writes it.
bool looksLikeSettings(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError() || text.contains(QChar(0)))
        return false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        bool section = line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() > 2;
        bool setting = line.indexOf(QLatin1Char('=')) > 0;
        if (!section && !setting)
            return false;
    }
    return true;
}

}

SettingsFile::SettingsFile(QString path)
    : m_path(std::move(path))
{
}

bool SettingsFile::read(Values& values, std::string& problem) const
{
    values.clear();
    QFileInfo info(m_path);
    if (!info.exists() && !info.isSymLink())
        return true;
    // A pipe or a device would hold the game up, a folder is no file.
    if (!info.isFile()) {
        problem = "cannot read the settings file " + m_path.toStdString() + ": not a regular file";
        return false;
    }
    if (info.size() > largestFile) {
        problem = "the settings file " + m_path.toStdString() + " is spoilt: " + std::to_string(info.size()) + " bytes, far more than settings take";
        return false;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = "cannot read the settings file " + m_path.toStdString() + ": " + file.errorString().toStdString();
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        problem = "cannot read the settings file " + m_path.toStdString() + ": " + file.errorString().toStdString();
        return false;
    }
    file.close();
    QSettings settings(m_path, QSettings::IniFormat);
    if (!looksLikeSettings(bytes) || settings.status() != QSettings::NoError) {
        problem = "the settings file " + m_path.toStdString() + " is spoilt";
        return false;
    }
    for (const QString& key : settings.allKeys())
        values[key] = settings.value(key);
    return true;
}

bool SettingsFile::write(const Values& values, std::string& problem) const
{
    QFileInfo target(m_path);
    auto failed = [&](const std::string& why) {
        problem = "cannot save the settings to " + m_path.toStdString() + ": " + why;
        return false;
    };
    if (!QDir().mkpath(target.absolutePath()))
        return failed("cannot make the folder " + target.absolutePath().toStdString());
    // QSettings makes the text in a scratch file of its own, which is read back whole and
    // checked to hold every value (a full disk may leave it short without a word); the
    // settings file is then replaced with those bytes, or stays as it was.
    QTemporaryFile scratch(QDir::tempPath() + QStringLiteral("/rockfield-settings-XXXXXX"));
    if (!scratch.open())
        return failed(scratch.errorString().toStdString());
    scratch.close();
    {
        QSettings settings(scratch.fileName(), QSettings::IniFormat);
        for (const auto& [key, value] : values)
            settings.setValue(key, value);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return failed("the new settings could not be written");
    }
    QFile::remove(scratch.fileName() + QStringLiteral(".lock"));
    WholeFile::Contents made = WholeFile::read(scratch.fileName(), largestFile);
    QSettings check(scratch.fileName(), QSettings::IniFormat);
    bool whole = made.state == WholeFile::Contents::State::Read && check.status() == QSettings::NoError
        && check.allKeys().size() == static_cast<qsizetype>(values.size());
    // As the file gives them back: numbers and flags as their text.
    for (auto value = values.begin(); whole && value != values.end(); ++value)
        whole = check.value(value->first).toByteArray() == value->second.toByteArray();
    if (!whole)
        return failed("the new settings could not be written whole");
    std::string error;
    if (!WholeFile::write(target.absoluteFilePath(), std::string_view(made.bytes.constData(), static_cast<size_t>(made.bytes.size())), error))
        return failed(error);
    return true;
}
