#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <system_error>

#include "platform/link_safe_files.hpp"

namespace velmora::installer {

// Why an install folder is refused before anything is extracted into it.
enum class TargetRefusal {
    NotAbsolute,     // a relative path would land wherever the current folder happens to be
    Link,            // the folder, or a top-level name of the payload in it, is a link
    NotEmpty,        // the folder holds files, and no earlier install of the product
    NotEnoughSpace,  // less free space than the payload's uncompressed total
    NotWritable,     // the folder cannot be created, or nothing can be written in it
};

// What an install folder is checked against.
struct TargetCheck {
    QStringList topLevelNames;  // the payload's top-level names
    QStringList productFiles;   // the files that make an earlier install (all of them)
    QString recordedPath;       // the install folder the uninstall entry names; may be empty
    qint64 requiredBytes = 0;
    qint64 freeBytes = -1;  // -1 when unknown
};

// The install folder, held by a descriptor from the moment it is checked: everything the
// install writes goes through that descriptor, so that nothing lands outside the folder even
// when its path is swapped for a link meanwhile.
class InstallFolder {
public:
    // Checks `folder` without writing anything, in this order: it is an absolute path; its own
    // place is no link (an existing folder is opened without following one and checked through
    // that descriptor), nor is any top-level name of the payload in it; an existing folder
    // with entries holds an earlier install (all product files, or it is the recorded path);
    // the free space holds the payload. Then a missing folder is made with its parents.
    [[nodiscard]] std::optional<TargetRefusal> open(const QString& folder,
                                                    const TargetCheck& check);

    // Whether the folder held an earlier install when it was checked.
    bool heldEarlierInstall() const { return earlierInstall; }
    // Whether `name` in the folder is a regular file.
    bool holdsFile(const QString& name) const;
    // Whether the folder's path still names this folder (not a link put in its place).
    bool stillInPlace() const;
    const platform::LinkSafeFolder& held() const { return folder; }

private:
    std::optional<TargetRefusal> checkHeld(const TargetCheck& check);

    QString path;
    platform::LinkSafeFolder folder;
    bool earlierInstall = false;
};

// A folder inside the install folder that the payload is extracted into first, so that an
// extraction that fails half-way leaves an earlier install in the folder as it was. It goes
// with whatever it still holds. Every step is relative to the install folder's descriptor.
class StagingFolder {
public:
    explicit StagingFolder(const InstallFolder& installFolder);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // The error that kept the staging folder from being made; none when it is there.
    std::error_code error() const { return failure; }
    // The path by which the programs this process starts reach the staging folder.
    QString outputPath() const;

    // Moves every entry of the staging folder into the install folder, in place of the entries
    // of the same names. Those are moved aside first and put back when a move fails, so that
    // the install folder holds either all old entries or all new ones; the error then.
    [[nodiscard]] std::error_code moveIntoPlace();

private:
    const platform::LinkSafeFolder& install;
    std::string name;
    platform::LinkSafeFolder staging;
    platform::SharedFolder shared;
    std::error_code failure;
};

}  // namespace velmora::installer
