/*
 * Finds the desktop folder and the Programs menu folder, preferring the all-users one over the
 * user's own.
 */
#include "common/shell_folders.hpp"

#include <QStandardPaths>

#include "platform/shell_folders.hpp"

QString desktopFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString programsFolder() {
    std::filesystem::path common;
    // A zero error means the platform found the all-users folder; any error falls back to the
    // user's folder.
    if (!velmora::platform::common_programs_dir(common)) {
        return QString::fromStdString(common.string());
    }
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}
