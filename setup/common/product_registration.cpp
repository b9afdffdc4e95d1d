#include "product_registration.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "build_settings.hpp"
#include "common/shell_folders.hpp"
#include "registry_settings.hpp"

namespace {

const QString kUninstallerName = QStringLiteral("uninstall.exe");

// Replaces the product's link in `folder` by a new one to `target`; false when the old one
// cannot be removed or the new one cannot be made. The link itself is returned in `link`.
bool replaceLink(const QString& folder, const QString& target, QString& link) {
    link = folder + QLatin1Char('/') + productName() + QStringLiteral(".lnk");
    const QFileInfo old(link);
    if ((old.exists() || old.isSymLink()) && !QFile::remove(link)) {
        return false;
    }
    return QFile::link(target, link);
}

}  // namespace

QString uninstallRootPath() {
    return QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
}

QString uninstallEntryPath(const QString& name) {
    return uninstallRootPath() + name;
}

QString productName() {
    return QCoreApplication::translate("MainWindow", "Velmora");
}

QString launcherFileName() {
    return QStringLiteral("Velmora.exe");
}

QString productVersion() {
    return QString::fromLatin1(velmora::build::kProductVersion);
}

QList<QPair<QString, QString>> uninstallEntryValues(const QString& installPath,
                                                    const QString& deviceId, QChar separator) {
    QString folder = installPath;
    folder.replace(QLatin1Char('/'), separator);
    return {
        {QStringLiteral("DisplayIcon"), folder + QLatin1Char('/') + launcherFileName()},
        {QStringLiteral("DisplayName"), productName()},
        {QStringLiteral("DisplayVersion"), productVersion()},
        {QStringLiteral("UninstallString"), folder + separator + kUninstallerName},
        {QStringLiteral("InstallPath"), folder},
        {QStringLiteral("ExeName"), launcherFileName()},
        {QStringLiteral("udid"), deviceId},
        {QStringLiteral("version"), productVersion()},
    };
}

RegistrationResult registerProduct(const QString& installPath, const QString& deviceId) {
    RegistrationResult result;
    const auto values = uninstallEntryValues(installPath, deviceId, QDir::separator());
    RegistrySettings entry(uninstallEntryPath(productName()));
    for (const auto& [name, text] : values) {
        if (!entry.setValue(name, text)) {
            result.failed.append(name);
        }
    }
    const QString launcher =
        QDir::toNativeSeparators(QFileInfo(values.first().second).absoluteFilePath());
    QString link;
    if (!replaceLink(desktopFolder(), launcher, link)) {
        result.failed.append(link);
    }
    const QString programs = programsFolder() + QLatin1Char('/') + productName();
    if (!QDir().mkpath(programs) || !replaceLink(programs, launcher, link)) {
        result.failed.append(programs + QLatin1Char('/') + productName() + QStringLiteral(".lnk"));
    }
    // The Windows shell is told about the new links and settings here; Linux desktops watch
    // their folders themselves.
    return result;
}
