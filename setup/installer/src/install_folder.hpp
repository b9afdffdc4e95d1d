#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "common/setup_error.hpp"
#include "platform/link_safe_files.hpp"

namespace velmora::installer {

// Whether two paths name the same folder as path text: cleaned, letter case ignored where the
// system ignores it; an empty path names none.
bool sameFolder(const QString& a, const QString& b);

// What an install folder is checked against.
struct TargetCheck {
    QStringList topLevelNames;  // the payload's top-level names
    QStringList productFiles;   // the files that make an earlier install (all of them)
    QStringList ownFiles;       // what else the product's programs leave there (the batch)
    QString recordedPath;       // the install folder the uninstall entry names; may be empty
    qint64 requiredBytes = 0;
    qint64 freeBytes = -1;  // -1 when unknown
};

// The names of the folders that an install makes inside the install folder: the staging folder
// the payload is extracted into, and the folder the entries it replaces are moved aside into.
// Each is the prefix and six random letters or digits.
inline constexpr char kStagingPrefix[] = ".install-";
inline constexpr char kPreviousPrefix[] = ".previous-";

// The install folder, held by a descriptor from the moment it is checked: everything the
// install writes goes through that descriptor, so that nothing lands outside the folder even
// when its path is swapped for a link meanwhile.
class InstallFolder {
public:
    // Checks `folder` without writing anything, in this order: it is an absolute path (else
    // NotAbsolute); its own place is no link (an existing folder is opened without following
    // one and checked through that descriptor), nor is any name in it that the product's
    // programs use: a top-level name of the payload, the own files, a staging or previous
    // folder (Link); an existing folder with entries holds an earlier install (NotEmpty):
    // only what the product's programs put there, or all product files (those that a killed
    // run moved aside count), or it is the recorded path; the free space holds the payload
    // (NotEnoughSpace). Then a missing folder is made with its parents (NotWritable).
    SetupResult<> open(const QString& folder, const TargetCheck& check);

    // Finishes what a killed run left: each entry of a previous folder whose name is missing
    // in the install folder goes back into place (it is the only copy of the earlier install's
    // file; the staging folder holds new files only), then the previous and staging folders go
    // with all they hold, and the own files (a killed removal's batch). What stays fails with
    // NotWritable.
    SetupResult<> clearLeftovers();

    // Whether the folder held an earlier install when it was checked.
    bool heldEarlierInstall() const { return earlierInstall; }
    // Whether `name` in the folder is a regular file.
    bool holdsFile(const QString& name) const;
    // Whether the folder's path still names this folder (not a link put in its place).
    bool stillInPlace() const;
    const platform::LinkSafeFolder& held() const { return folder; }

private:
    SetupResult<> checkHeld(const TargetCheck& check);
    // Whether `name` is a file in the folder or in one of the previous folders that a killed
    // run left.
    bool holdsFileOrMovedAside(const std::string& name) const;
    SetupResult<> restoreMovedAside(const std::string& previous) const;

    QString path;
    platform::LinkSafeFolder folder;
    QStringList ownFiles;
    bool earlierInstall = false;
};

// A folder inside the install folder that the payload is extracted into first, so that an
// extraction that fails half-way leaves an earlier install in the folder as it was. It goes
// with whatever it still holds. Every step is relative to the install folder's descriptor.
class StagingFolder {
public:
    // Makes the staging folder; NotWritable when it cannot be made.
    static SetupResult<std::unique_ptr<StagingFolder>> make(const InstallFolder& installFolder);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // The path by which the programs this process starts reach the staging folder.
    QString outputPath() const;

    // Moves every entry of the staging folder into the install folder, in place of the entries
    // of the same names. Those are moved aside first and put back when a move fails, so that
    // the install folder holds either all old entries or all new ones; Extraction then.
    SetupResult<> moveIntoPlace();

private:
    explicit StagingFolder(const platform::LinkSafeFolder& install) : install(install) {}

    const platform::LinkSafeFolder& install;
    std::string name;
    platform::LinkSafeFolder staging;
    platform::SharedFolder shared;
};

}  // namespace velmora::installer
