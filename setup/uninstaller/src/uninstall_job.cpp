#include "uninstall_job.hpp"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <filesystem>
#include <string>

#include "common/product_registration.hpp"
#include "common/shell_folders.hpp"
#include "install_folder.hpp"
#include "platform/registry.hpp"
#include "removal_target.hpp"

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

// The product's entry, or none when its key is missing.
std::error_code readEntry(const platform::RegistryKey& key, RecordedEntry& out) {
    bool exists = false;
    platform::RegistryKey::Values values;
    if (const auto failed = key.exists(exists); failed || !exists) {
        return failed;
    }
    if (const auto failed = key.values(values)) {
        return failed;
    }
    QList<QPair<QString, QString>> texts;
    for (const auto& [name, text] : values) {
        texts.append({QString::fromStdString(name), QString::fromStdString(text)});
    }
    out = recordedEntry(texts);
    return {};
}

QString textOf(const fs::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

UnInstallJob::UnInstallJob(QObject* parent)
    : UnInstallJob(QCoreApplication::applicationDirPath(), parent) {}

UnInstallJob::UnInstallJob(QString ownFolder, QObject* parent)
    : QObject(parent), ownFolder(std::move(ownFolder)) {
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
    const platform::RegistryKey key = entryKey(product);
    RemovalReport report;
    RecordedEntry entry;
    if (const auto failed = readEntry(key, entry)) {
        // Without the entry nothing can be removed safely, not even the links.
        qDebug() << "DoWork: cannot read the uninstall entry:" << failed.message().c_str();
        report.add(hiveFile(), tr("the registry could not be read: %1").arg(reasonText(failed)));
        report.runAgain = true;
        report.nothingRemoved = true;
        return finish(report);
    }
    const auto target = chooseFolder(entry, ownFolder, product);
    if (!target) {
        qDebug() << "DoWork2:" << target.error().debug().c_str();
        report.add(target.error().detail(), target.error().text());
        report.runAgain = true;
        report.nothingRemoved = true;
        return finish(report);
    }
    qDebug() << "DoWork3:" << target->folder;
    emit uninstallProgress(20);
    report.folder = target->folder;
    if (target->entryNamesIt) {
        removeLinks(product, report);
    }
    if (removeFolder(target->folder, product, report)) {
        report.runAgain = true;
    } else if (target->entryNamesIt) {
        removeEntry(key, report);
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
    if (!fs::remove(path, failed) && failed) {
        report.add(link, reasonText(failed));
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
        report.runAgain = true;
    }
}
