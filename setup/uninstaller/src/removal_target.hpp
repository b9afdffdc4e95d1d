#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "common/setup_error.hpp"

// Which folder a removal takes, from the product's uninstall entry and the folder the
// uninstaller runs from.

// The product's uninstall entry as the removal reads it.
struct RecordedEntry {
    bool exists = false;
    QString installPath;  // "InstallPath"; empty when missing
    // The folder the entry names: its "InstallPath", else the folder of its "UninstallString"
    // or of its "DisplayIcon", which an install cut off while writing the entry has written
    // first; empty when it names none.
    QString namedFolder;
};

// The entry of these values, in their stored order.
RecordedEntry recordedEntry(const QList<QPair<QString, QString>>& values);

// The folder that a removal takes, and whether the uninstall entry names it: only then do the
// entry and the links go with it.
struct RemovalTarget {
    QString folder;
    bool entryNamesIt = false;
};

// An uninstaller in a folder that holds the product removes that folder; one that runs from
// anywhere else removes the recorded install path, which must be named as a product folder.
// Without either, nothing is to be removed: NoInstallFolder (detail: the uninstaller's folder)
// or NotProductFolder (detail: the recorded path).
SetupResult<RemovalTarget> chooseFolder(const RecordedEntry& entry, const QString& ownFolder,
                                        const QString& productName);
