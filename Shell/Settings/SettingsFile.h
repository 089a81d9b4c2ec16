#pragma once

#include <QString>
#include <QVariant>
#include <map>
#include <string>

// The file that keeps the player's settings, an INI file read through QSettings. It is read
// once, and written only whole (see WholeFile): a crash or a full disk never leaves half a
// file, and a link in its place is left as it is.
class SettingsFile {
public:
    using Values = std::map<QString, QVariant>;

    explicit SettingsFile(QString path);
    const QString& path() const { return m_path; }

    // The values kept. An absent file gives none and is no problem; a file that cannot be
    // read or parsed gives none and false with one line that says so.
    bool read(Values& values, std::string& problem) const;
    // Replaces the file with these values; false with one line when it cannot.
    bool write(const Values& values, std::string& problem) const;

private:
    QString m_path;
};
