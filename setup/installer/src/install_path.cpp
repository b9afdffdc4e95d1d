/*
 * Path rules for the installer: turning typed text into the install folder, splitting a path into
 * its drive and the rest, judging whether a path can be offered, and reading the short identifier
 * from the installer's file name. Disk and platform checks come in as the split and exists
 * functions, so isValidInstallPath applies the same rules whichever ones are given; the
 * one-argument form plugs in splitDrive and QFileInfo::exists.
 */
#include "install_path.hpp"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "platform/volume.hpp"

namespace velmora::installer {

namespace platform = velmora::platform;

QString normalizeInstallPath(const QString& path, const QString& productName, QChar separator,
                             const QString& fallback) {
    QString result = path;
    // Two backslashes in a row become one slash first, so "\\srv\share" turns into "/srv/share"
    // rather than "//srv/share".
    result.replace(QStringLiteral("\\\\"), QStringLiteral("/"));
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Every trailing slash is dropped, so "D:/Games/" and "D:/Games" give the same folder.
    while (result.endsWith(QLatin1Char('/'))) {
        result.chop(1);
    }
    // Nothing but separators (or nothing at all) names no folder of its own: installing there
    // would spread the payload over a system's root.
    if (result.isEmpty()) {
        return fallback;
    }
    const QString last = result.section(QLatin1Char('/'), -1);
    // A last section matching the product name in any letter case, as in "D:/velmora", is kept
    // without a second product folder.
    if (!last.isEmpty() && last.toLower() != productName.toLower()) {
        result += separator + productName;
    }
    return result;
}

QString defaultInstallPath(const QString& programFiles, const QString& productName,
                           QChar separator) {
    // A programs folder that is a root still gets the product folder of its own.
    return normalizeInstallPath(programFiles, productName, separator, separator + productName);
}

namespace {

// The text after a drive part that stands at its start.
DriveSplit splitAfter(const QString& text, const std::string& drive) {
    const QString part = QString::fromStdString(drive);
    // The drive is taken to be a prefix of the text, so its length alone decides where the rest
    // begins.
    return {part, text.mid(part.size())};
}

}  // namespace

DriveSplit splitWindowsDrive(const QString& path) {
    return splitAfter(path, platform::windows_drive(path.toStdString()));
}

DriveSplit splitDrive(const QString& path) {
    // The drive is read from the raw path but cut off the cleaned one: with a drive of "C:",
    // "C:/a/../b" splits into "C:" and "/b".
    return splitAfter(QDir::cleanPath(path), platform::path_drive(path.toStdString()));
}

bool isValidInstallPath(const QString& path, const std::function<DriveSplit(const QString&)>& split,
                        const PathExists& exists) {
    if (path.isEmpty()) {
        return false;
    }
    // An existing path is accepted as it stands, before any character check.
    if (exists(path)) {
        return true;
    }
    const auto [drive, rest] = split(path);
    // A path with no drive, or on a drive that does not exist, is refused.
    if (drive.isEmpty() || !exists(drive)) {
        return false;
    }
    static const QString forbidden = QStringLiteral("?*><|:\"");
    // Worked: with drive "C:" present, "C:/New Folder" passes, but "C:/a:b" fails on the colon in
    // "/a:b".
    return std::none_of(rest.begin(), rest.end(), [](QChar c) { return forbidden.contains(c); });
}

bool isValidInstallPath(const QString& path) {
    return isValidInstallPath(path, splitDrive,
                              [](const QString& p) { return QFileInfo::exists(p); });
}

std::optional<QString> shortIdFromFileName(const QString& fileName) {
    // Only the text before the first dot is searched, and the marker match is case-sensitive:
    // "_UA_" gives none, while "Setup_ua_.exe" gives an empty identifier rather than none.
    const QString appName = fileName.section(QLatin1Char('.'), 0, 0);
    static const QString marker = QStringLiteral("_ua_");
    const int at = appName.indexOf(marker, 0, Qt::CaseSensitive);
    if (at < 0) {
        return std::nullopt;
    }
    return appName.mid(at + marker.size()).section(QLatin1Char('.'), 0, 0);
}

}  // namespace velmora::installer
