/*
 * Copies resource files out with permissions that let them be replaced and run, and names and
 * cleans the per-install tools folders in the temporary folder. One prefix serves both the
 * template and the cleanup, so the cleanup matches only folders made from that template.
 */
#include "resource_files.hpp"

#include <QDebug>
#include <QDir>
#include <QFile>

#include "platform/file_mode.hpp"
#include "platform/left_over_folders.hpp"

namespace {

constexpr char kToolsFolderPrefix[] = "velmora-installer-tools-";

}  // namespace

SetupResult<> copyResourceFile(const QString& source, const QString& destination, bool executable) {
    QFile file(source);
    // QFile::copy fails on an existing destination rather than overwrite it; the detail then reads
    // "path: reason".
    if (!file.copy(destination)) {
        return SetupError(SetupErrorKind::TemporaryFiles, destination + ": " + file.errorString());
    }
    // Copies out of the resources are read-only; the program must be runnable.
    const auto permissions = QFile::permissions(destination) | QFile::WriteOwner;
    if (!QFile::setPermissions(destination, permissions)) {
        return SetupError(SetupErrorKind::TemporaryFiles, destination);
    }
    if (executable) {
        if (const auto error = velmora::platform::make_executable(destination.toStdString())) {
            return SetupError(SetupErrorKind::TemporaryFiles, destination, error);
        }
    }
    return {};
}

QString toolsFolderTemplate() {
    // The six X's are the part that a temporary-folder call replaces with random characters.
    return QDir::tempPath() + "/" + kToolsFolderPrefix + "XXXXXX";
}

void removeLeftoverToolsFolders() {
    // The path is encoded for the file system; a failure is only logged and never stops the
    // program.
    if (const auto failed = velmora::platform::remove_left_over_folders(
            QFile::encodeName(QDir::tempPath()).toStdString(), kToolsFolderPrefix)) {
        qDebug() << "removeLeftoverToolsFolders:" << QString::fromStdString(failed.message());
    }
}
