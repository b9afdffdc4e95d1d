#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "platform/link_safe_removal.hpp"

// What the uninstaller may do to the recorded install folder, and the self-delete batch that
// removes the folder's remainder once the program has ended.

// True when the last section of `path` (after its last "/" or "\") is the product name, letter
// case ignored. Only such a folder is ours to delete: "d:\games\VELMORA" is, "D:\MyVelmora" and
// "D:\Games\Velmora\" are not.
bool isProductFolder(const QString& path, const QString& productName);

// True when `a` and `b` name the same folder by the Windows rules of path text: "/" and "\" are
// one separator, repeated and trailing separators count once, letter case is ignored.
// "C:/Games/Velmora" is "c:\games\VELMORA\"; "/opt/Velmora" is not "opt/Velmora".
bool samePathText(const QString& a, const QString& b);

// True when the recorded folder `recorded` names `folder`: as path text, or once the links
// among the folders above each are resolved (a program knows its own folder only resolved).
bool namesFolder(const QString& recorded, const QString& folder);

// True when `folder` holds the product itself: a folder of its own (no link) named as a product
// folder, holding the uninstaller beside the launcher, or the uninstaller with at most the
// self-delete batch beside it (what a removal killed on its last page or in the batch's wait
// leaves). A folder that cannot be listed is not known to hold it.
bool holdsProduct(const QString& folder, const QString& productName);

// True when something that removal would take stands at `path`: a folder, or a link (whatever
// it names). A plain file is no install folder.
bool hasFolderOrLinkAt(const QString& path);

// Removes the product folder `path` itself with everything in it, links as links, never
// leaving its file system nor entering a mount, except the files in `keep` and the folders that
// hold them (as Windows keeps the file of a running program). A link at `path` is removed as a
// link: the folder it names is not ours; a mount root there is not entered. A path that is not
// a product folder is refused: it is the one leftover, "operation not permitted".
velmora::platform::RemovalOutcome removeProductFolder(
    const QString& path, const QString& productName,
    std::span<const velmora::platform::FileId> keep);

// The files of the running processes' executables.
std::vector<velmora::platform::FileId> runningExecutables();

// The batch file's path for an install folder: every "/" of the folder turned into `separator`,
// then `separator` and "uninstallDelay.bat".
QString delayDeleteBatchPath(const QString& installPath, QChar separator);

// The six lines of the batch, each ended by a line feed: wait a second, ask the remaining
// uninstallers to close, delete the batch's own folder. The folder is quoted wherever it is
// expanded, so that "&" or "^" in it stays part of the path.
QByteArray delayDeleteBatchText();

// The batch file to leave behind for an install folder, with `separator` as the system's path
// separator; none unless the folder is the product's own folder, still there, and neither a
// link nor a mount root.
std::optional<QString> delayDeleteBatchFor(const QString& installPath, const QString& productName,
                                           QChar separator);

// Writes the batch text into `file` as a new file, after removing whatever had that name (a
// link is removed, never written through); the folder holding it must not be a link.
std::error_code writeDelayDeleteBatchFile(const QString& file);
