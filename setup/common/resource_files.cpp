#include "resource_files.hpp"

#include <QDebug>
#include <QDir>
#include <QFile>

#include "platform/file_mode.hpp"
#include "platform/left_over_folders.hpp"

namespace {

constexpr char kToolsFolderPrefix[] = "velmora-installer-tools-";

}  // namespace

bool copyResourceFile(const QString& source, const QString& destination, bool executable) {
    if (!QFile::copy(source, destination)) {
        return false;
    }
    // Copies out of the resources are read-only; the program must be runnable.
    const auto permissions = QFile::permissions(destination) | QFile::WriteOwner;
    if (!QFile::setPermissions(destination, permissions)) {
        return false;
    }
    return !executable || !velmora::platform::make_executable(destination.toStdString());
}

QString toolsFolderTemplate() {
    return QDir::tempPath() + "/" + kToolsFolderPrefix + "XXXXXX";
}

void removeLeftoverToolsFolders() {
    if (const auto failed = velmora::platform::remove_left_over_folders(
            QFile::encodeName(QDir::tempPath()).toStdString(), kToolsFolderPrefix)) {
        qDebug() << "removeLeftoverToolsFolders:" << QString::fromStdString(failed.message());
    }
}
