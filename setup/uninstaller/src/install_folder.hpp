#pragma once

#include <QByteArray>
#include <QChar>
#include <QSet>
#include <QString>
#include <optional>

// What the uninstaller may do to the recorded install folder, and the self-delete batch that
// removes the folder's remainder once the program has ended.

// True when the last section of `path` (after its last "/" or "\") is the product name, letter
// case ignored. Only such a folder is ours to delete: "d:\games\VELMORA" is, "D:\MyVelmora" and
// "D:\Games\Velmora\" are not.
bool isProductFolder(const QString& path, const QString& productName);

// Removes `folder` with everything in it except the files in `inUse` (canonical paths) and the
// folders that hold them, as Windows keeps the file of a running program; links are removed,
// never followed. True when nothing is left.
bool removeFolderExcept(const QString& folder, const QSet<QString>& inUse);

// Canonical paths of the executables of the running processes.
QSet<QString> runningExecutables();

// The batch file's path for an install folder: every "/" of the folder turned into `separator`,
// then `separator` and "uninstallDelay.bat".
QString delayDeleteBatchPath(const QString& installPath, QChar separator);

// The six lines of the batch, each ended by a line feed: wait a second, ask every remaining
// uninstaller to close, delete the batch's own folder.
QByteArray delayDeleteBatchText();

// The batch file to leave behind for an install folder, with `separator` as the system's path
// separator; none unless the folder is the product's own folder and still exists.
std::optional<QString> delayDeleteBatchFor(const QString& installPath, const QString& productName,
                                           QChar separator);

// Writes the batch text into `file`, replacing an older file; false when it cannot be written.
bool writeDelayDeleteBatchFile(const QString& file);
