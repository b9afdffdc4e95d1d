#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace velmora::installer {

// Why an install folder is refused before anything is extracted into it.
enum class TargetRefusal {
    NotAbsolute,     // a relative path would land wherever the current folder happens to be
    Link,            // the folder, or a top-level name of the payload in it, is a link
    NotEnoughSpace,  // less free space than the payload's uncompressed total
    NotWritable,     // the folder cannot be created, or nothing can be written in it
};

// Whether the entry at path is a link of any kind (a symbolic link, a junction), whatever it
// points to and whether or not that exists.
bool isLink(const QString& path);

// The checks that write nothing, in this order: the folder is an absolute path; neither the
// folder's own place nor any of `topLevelNames` inside it is a link (files written there would
// land outside the folder); `freeBytes` (-1 when unknown) holds `requiredBytes`.
std::optional<TargetRefusal> refuseInstallFolder(const QString& folder,
                                                 const QStringList& topLevelNames,
                                                 qint64 requiredBytes, qint64 freeBytes);

// A folder inside the install folder that the payload is extracted into first, so that an
// extraction that fails half-way leaves an earlier install in the folder as it was. It goes
// with whatever it still holds.
class StagingFolder {
public:
    // Makes the install folder (with its parents) and the staging folder in it.
    explicit StagingFolder(const QString& installFolder);

    // False when either folder could not be made.
    bool isValid() const { return staging && staging->isValid(); }
    QString path() const { return staging->path(); }

    // Moves every entry of the staging folder into the install folder, in place of the entries
    // of the same names. Those are moved aside first and put back when a move fails, so that
    // the install folder holds either all old entries or all new ones; false then.
    [[nodiscard]] bool moveIntoPlace();

private:
    QString installFolder;
    std::optional<QTemporaryDir> staging;
};

}  // namespace velmora::installer
