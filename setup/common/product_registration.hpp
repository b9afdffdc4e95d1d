#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "common/setup_error.hpp"

// "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\", the key under
// which every installed product has its uninstall entry.
QString uninstallRootPath();
// The product's uninstall entry: the root above followed by the product name.
QString uninstallEntryPath(const QString& productName);
// The product name: the translation of "Velmora" (every catalogue keeps it).
QString productName();
// "Velmora.exe", the launcher's file name in the install folder.
QString launcherFileName();
// "uninstall.exe", the uninstaller's file name in the install folder.
QString uninstallerFileName();
// The product version the uninstall entry records and the events report.
QString productVersion();

// The uninstall entry's values in the order they are written, for an install folder and device
// identifier. `separator` is the system's path separator: each "/" of the folder becomes it,
// and it joins the folder and "uninstall.exe"; the launcher's path keeps a "/".
QList<QPair<QString, QString>> uninstallEntryValues(const QString& installPath,
                                                    const QString& deviceId, QChar separator);

// What a registration did beside the uninstall entry: a link is an extra, and one that cannot
// be made is passed over.
struct Registration {
    QStringList passedOver;  // the links not made
};

// Whether the uninstall entry could be written now: its hive readable and its lock taken. No
// value is written.
SetupResult<> checkRegistrationWritable();

// Registers the installed product: writes its whole uninstall entry in one change of the hive,
// then replaces the launcher links on the desktop and in the Programs menu's product folder,
// and tells the shell. An entry that cannot be written fails the registration (kind
// Registration) before any link is made. A product folder in the Programs menu that is a link
// is never entered: its links are passed over.
SetupResult<Registration> registerProduct(const QString& installPath, const QString& deviceId);
