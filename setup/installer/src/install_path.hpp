#pragma once

#include <QChar>
#include <QString>
#include <functional>
#include <optional>

namespace velmora::installer {

// The folder to install into, from any typed or chosen path: separators become "/", every
// trailing separator goes, and the product folder is appended after `separator` unless the last
// section already names it (letter case ignored). A path that leaves nothing ("", "/", "//")
// gives `fallback`. "C:\Program Files" with "\" gives "C:/Program Files\Velmora"; "/opt" with
// "/" gives "/opt/Velmora".
QString normalizeInstallPath(const QString& path, const QString& productName, QChar separator,
                             const QString& fallback);

// The install folder offered when nothing else is known: the product folder in the programs
// folder (the expanded "%ProgramW6432%"), without a trailing separator.
QString defaultInstallPath(const QString& programFiles, const QString& productName,
                           QChar separator);

// A path split into the drive that holds it and the text after the drive. The drive is empty when
// the path names none.
struct DriveSplit {
    QString drive;
    QString rest;
};

// The Windows rule on path text: the drive is the text up to and including the first ":"; a
// colon at the very start names no drive.
DriveSplit splitWindowsDrive(const QString& path);

// This system's rule (platform::path_drive): the Windows one on Windows; here the mount point
// that holds the path (of its nearest existing folder) is its drive.
DriveSplit splitDrive(const QString& path);

using PathExists = std::function<bool(const QString&)>;

// Whether a path can be offered as an install folder: it exists, or its drive exists and the
// text after the drive holds none of ? * > < | : and the double quote.
bool isValidInstallPath(const QString& path, const std::function<DriveSplit(const QString&)>& split,
                        const PathExists& exists);
bool isValidInstallPath(const QString& path);

// The short identifier carried in the installer's file name after "_ua_" ("Installer_ua_AB12.exe"
// gives "AB12"); none when the name carries no "_ua_".
std::optional<QString> shortIdFromFileName(const QString& fileName);

}  // namespace velmora::installer
