#include "uninstall_job.hpp"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "common/product_registration.hpp"
#include "common/registry_settings.hpp"
#include "common/shell_folders.hpp"
#include "install_folder.hpp"

namespace {

constexpr int kFinalWaitMs = 1000;

// Waits while the thread goes on handling its events.
void waitProcessingEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

UnInstallJob::UnInstallJob(QObject* parent) : QObject(parent) {}

void UnInstallJob::DoWork() {
    qDebug() << "DoWork1";
    const QString product = productName();
    RegistrySettings root(uninstallRootPath());
    const QString path = RegistrySettings(uninstallEntryPath(product)).value("InstallPath");
    if (path.isEmpty()) {
        qDebug() << "DoWork2:" << path;
        emit uninstallProgress(100);
        return;
    }
    qDebug() << "DoWork3:";
    root.remove(product);
    emit uninstallProgress(20);
    removeLinks(product);
    // Only a folder named after the product is ours to delete, and only the recorded path
    // itself (a link there goes as a link); what is in use stays, and the self-delete batch
    // takes it once the program has ended.
    if (isProductFolder(path, product) && hasFolderOrLinkAt(path)) {
        if (const auto left = removeProductFolder(path, product, runningExecutables())) {
            qDebug() << "DoWork: left in place:" << left.message().c_str();
        }
    }
    waitProcessingEvents(kFinalWaitMs);
    emit uninstallProgress(100);
}

void UnInstallJob::removeLinks(const QString& productName) {
    const QString link = productName + QStringLiteral(".lnk");
    QFile::remove(desktopFolder() + QLatin1Char('/') + link);
    const QString programs = programsFolder() + QLatin1Char('/') + productName;
    if (QDir(programs).exists()) {
        // A translation of the link name may name the product through "%1".
        const QString uninstallLink =
            tr("shortcut_uninstall").replace(QStringLiteral("%1"), productName) +
            QStringLiteral(".lnk");
        QFile::remove(programs + QLatin1Char('/') + link);
        QFile::remove(programs + QLatin1Char('/') + uninstallLink);
    }
}
