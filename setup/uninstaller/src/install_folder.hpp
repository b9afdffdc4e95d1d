#pragma once

#include <QString>
#include <span>
#include <vector>

#include "common/setup_error.hpp"
#include "platform/link_safe_removal.hpp"

// Which folders are the product's, and their removal.

// The last section of `path`, after its last "/" or "\"; the text before it goes to `above`.
QString lastSection(const QString& path, QString* above = nullptr);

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
// hold them (as Windows keeps the file of a running program); what stayed is the outcome. A
// link at `path` is removed as a link: the folder it names is not ours; a mount root there is
// not entered. A path that is not a product folder is refused (NotProductFolder).
SetupResult<velmora::platform::RemovalOutcome> removeProductFolder(
    const QString& path, const QString& productName,
    std::span<const velmora::platform::FileId> keep);

// The files of the running processes' executables.
std::vector<velmora::platform::FileId> runningExecutables();
