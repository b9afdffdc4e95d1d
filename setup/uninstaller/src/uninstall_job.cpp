#include "uninstall_job.hpp"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <filesystem>
#include <optional>
#include <string>

#include "common/product_registration.hpp"
#include "common/shell_folders.hpp"
#include "install_folder.hpp"
#include "platform/link_safe_removal.hpp"
#include "platform/registry.hpp"

namespace platform = velmora::platform;
namespace fs = std::filesystem;

namespace {

constexpr int kFinalWaitMs = 1000;

// Waits while the thread goes on handling its events.
void waitProcessingEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The product's uninstall entry in the machine-wide hive.
platform::RegistryKey entryKey(const QString& productName) {
    const QString path = uninstallEntryPath(productName);
    return platform::RegistryKey(platform::RegistryHive::LocalMachine,
                                 path.section(QLatin1Char('\\'), 1).toStdString());
}

QString hiveFile() {
    return QString::fromStdString(
        platform::registry_hive_file(platform::RegistryHive::LocalMachine).string());
}

QString textOf(const fs::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

UnInstallJob::UnInstallJob(QObject* parent) : QObject(parent) {
    qRegisterMetaType<RemovalReport>();
}

QString UnInstallJob::reasonText(std::error_code error) {
    if (error == std::errc::cross_device_link) {
        return tr("a file system is mounted here; it was not entered");
    }
    if (error == std::errc::read_only_file_system) {
        return tr("the file system is read-only");
    }
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return tr("permission denied");
    }
    if (error == std::errc::device_or_resource_busy) {
        return tr("in use");
    }
    return QString::fromStdString(error.message());
}

void UnInstallJob::DoWork() {
    qDebug() << "DoWork1";
    const QString product = productName();
    const platform::RegistryKey entry = entryKey(product);
    std::optional<std::string> recorded;
    if (const auto failed = entry.value("InstallPath", recorded)) {
        // Without the recorded folder nothing can be removed safely, not even the links.
        qDebug() << "DoWork: cannot read the uninstall entry:" << failed.message().c_str();
        RemovalReport report;
        report.add(hiveFile(), tr("the registry could not be read: %1").arg(reasonText(failed)));
        report.entryKept = true;
        report.nothingRemoved = true;
        return finish(report);
    }
    const QString path = recorded ? QString::fromStdString(*recorded) : QString();
    if (path.isEmpty()) {
        qDebug() << "DoWork2:" << path;
        emit uninstallProgress(100);
        return;
    }
    qDebug() << "DoWork3:";
    emit uninstallProgress(20);
    RemovalReport report;
    removeLinks(product, report);
    if (removeFolder(path, product, report)) {
        report.entryKept = true;
    } else {
        removeEntry(entry, report);
    }
    waitProcessingEvents(kFinalWaitMs);
    finish(report);
}

void UnInstallJob::finish(const RemovalReport& report) {
    for (const auto& item : report.left) {
        qDebug() << "DoWork: left in place:" << item.path << item.reason;
    }
    emit removalFinished(report);
    emit uninstallProgress(100);
}

void UnInstallJob::removeLinks(const QString& productName, RemovalReport& report) {
    const QString link = productName + QStringLiteral(".lnk");
    removeLink(desktopFolder() + QLatin1Char('/') + link, report);
    const QString programs = programsFolder() + QLatin1Char('/') + productName;
    // A link there leads to another program's folder: nothing in it is ours.
    if (QFileInfo(programs).isSymLink()) {
        qDebug() << "DoWork: a link, not entered:" << programs;
    } else if (QDir(programs).exists()) {
        // A translation of the link name may name the product through "%1".
        const QString uninstallLink =
            tr("shortcut_uninstall").replace(QStringLiteral("%1"), productName) +
            QStringLiteral(".lnk");
        removeLink(programs + QLatin1Char('/') + link, report);
        removeLink(programs + QLatin1Char('/') + uninstallLink, report);
    }
}

// A link goes as a link; a folder of that name is no link of ours.
void UnInstallJob::removeLink(const QString& link, RemovalReport& report) {
    const fs::path path(link.toStdString());
    std::error_code failed;
    const fs::file_status status = fs::symlink_status(path, failed);
    if (failed || !fs::exists(status) || fs::is_directory(status)) {
        return;
    }
    if (const auto error = platform::remove_file_below(path.parent_path(), path.filename())) {
        report.add(link, reasonText(error));
    }
}

// Only a folder named after the product is ours to delete, and only the recorded path itself;
// what is in use stays, and the self-delete batch takes it once the program has ended.
bool UnInstallJob::removeFolder(const QString& path, const QString& productName,
                                RemovalReport& report) {
    if (!isProductFolder(path, productName) || !hasFolderOrLinkAt(path)) {
        return false;
    }
    const QFileInfo info(path);
    const QString linkTarget = info.isSymLink() ? info.symLinkTarget() : QString();
    const platform::RemovalOutcome outcome =
        removeProductFolder(path, productName, runningExecutables());
    for (const auto& [where, reason] : outcome.left) {
        report.add(textOf(where), reasonText(reason));
    }
    report.unlisted += static_cast<int>(outcome.left_count - outcome.left.size());
    if (!linkTarget.isEmpty() && QFileInfo(linkTarget).isDir()) {
        // The link is gone, and with it the install folder; what it led to is not ours.
        report.add(linkTarget,
                   tr("the install folder was a link to this folder; nothing in it was removed"));
    }
    return !outcome.complete();
}

void UnInstallJob::removeEntry(const platform::RegistryKey& entry, RemovalReport& report) {
    if (const auto failed = entry.remove()) {
        report.add(hiveFile(),
                   tr("the uninstall entry could not be removed: %1").arg(reasonText(failed)));
        report.entryKept = true;
    }
}
