#include "resource_files.hpp"

#include <QFile>

#include "platform/file_mode.hpp"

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
