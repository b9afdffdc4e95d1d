#include "common/disk_info.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// The nearest folder of path that exists: an install folder is measured before it is made.
QString nearestExistingFolder(const QString& path) {
    QDir folder(QDir::cleanPath(path));
    while (!folder.exists() && !folder.isRoot()) {
        folder.setPath(QFileInfo(folder.path()).path());
    }
    return folder.path();
}

}  // namespace

qint64 DiskInfo::freeSpace(const QString& path, bool available) {
    if (!QDir::isAbsolutePath(path)) {
        return -1;
    }
    const QStorageInfo volume(nearestExistingFolder(path));
    if (!volume.isValid() || !volume.isReady()) {
        return -1;
    }
    return available ? volume.bytesAvailable() : volume.bytesTotal();
}
