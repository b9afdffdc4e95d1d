#pragma once

#include <QObject>
#include <QString>

// Space on the volume that holds a path.
class DiskInfo : public QObject {
    Q_OBJECT

public:
    // With available true, the bytes free to the current user on the volume of path; with
    // false, the volume's total size. -1 when path names no volume (a relative path).
    static qint64 freeSpace(const QString& path, bool available);
};
