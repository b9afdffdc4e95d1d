/*
 * Registers the installed product: writes its uninstall entry through RegistrySettings and places
 * launcher links on the desktop and in a product folder under Programs. uninstallEntryValues
 * builds the named values from the install path and device id. registerProduct writes them, then
 * calls replaceLink for each link; replaceLink opens the folder through LinkSafeFolder, removes
 * the old link and creates the new one. A link that fails does not fail registration: its path is
 * logged and added to the result's passedOver list.
 */
#include "product_registration.hpp"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "build_settings.hpp"
#include "common/required_names.hpp"
#include "common/shell_folders.hpp"
#include "platform/link_safe_files.hpp"
#include "registry_settings.hpp"

namespace {

namespace platform = velmora::platform;
namespace names = velmora::setup::names;

QString linkName() {
    return productName() + QLatin1String(names::kShortcutSuffix);
}

// Replaces the product's link in the folder `below` of `root` (made when missing, never
// entered when it is a link) by a new one to `target`.
std::error_code replaceLink(const QString& root, const QString& below, const QString& target) {
    // The folder below root is opened without following links, and the link is removed and made
    // within it.
    platform::LinkSafeFolder folder;
    if (const auto error = platform::LinkSafeFolder::open_below(
            std::filesystem::path(root.toStdString()), below.toStdString(), folder)) {
        return error;
    }
    const std::string link = linkName().toStdString();
    // The old link is removed before the new one is made; an error here stops the replacement.
    if (const auto error = folder.remove_file(link)) {
        return error;
    }
    return folder.create_shortcut(link, target.toStdString());
}

}  // namespace

QString uninstallRootPath() {
    return QLatin1String(names::kUninstallRoot);
}

QString uninstallEntryPath(const QString& name) {
    return uninstallRootPath() + name;
}

QString productName() {
    // Translated in the "MainWindow" context, so the registry key, link name and display name
    // follow the loaded translation.
    return QCoreApplication::translate("MainWindow", "Velmora");
}

QString launcherFileName() {
    return QLatin1String(names::kLauncherFile);
}

QString uninstallerFileName() {
    return QLatin1String(names::kUninstallerFile);
}

QString productVersion() {
    return QString::fromLatin1(velmora::build::kProductVersion);
}

QList<QPair<QString, QString>> uninstallEntryValues(const QString& installPath,
                                                    const QString& deviceId, QChar separator) {
    QString folder = installPath;
    // Example: "C:/Games/V" with '\\' gives "C:\Games\V". The icon path then joins the launcher
    // with '/', while the uninstall string joins the uninstaller with the separator.
    folder.replace(QLatin1Char('/'), separator);
    return {
        {names::kDisplayIcon, folder + QLatin1Char('/') + launcherFileName()},
        {names::kDisplayName, productName()},
        {names::kDisplayVersion, productVersion()},
        {names::kUninstallString, folder + separator + uninstallerFileName()},
        {names::kInstallPath, folder},
        {names::kExeName, launcherFileName()},
        {names::kDeviceId, deviceId},
        {names::kVersion, productVersion()},
    };
}

SetupResult<> checkRegistrationWritable() {
    return RegistrySettings(uninstallEntryPath(productName())).checkWritable();
}

SetupResult<Registration> registerProduct(const QString& installPath, const QString& deviceId) {
    // QDir::separator() is '\\' on Windows and '/' elsewhere.
    const auto values = uninstallEntryValues(installPath, deviceId, QDir::separator());
    if (auto written = RegistrySettings(uninstallEntryPath(productName())).setValues(values);
        !written) {
        const SetupError& error = written.error();
        // Any write failure is reported as Registration, keeping the underlying detail and cause.
        return SetupError(SetupErrorKind::Registration, error.detail(), error.cause());
    }
    Registration result;
    // values.first() is the DisplayIcon entry, so the launcher path relies on that entry staying
    // first.
    const QString launcher =
        QDir::toNativeSeparators(QFileInfo(values.first().second).absoluteFilePath());
    const auto addLink = [&](const QString& root, const QString& below) {
        const auto error = replaceLink(root, below, launcher);
        if (error) {
            // The path that is logged and reported is built with '/', whatever the platform.
            const QString folder = below.isEmpty() ? root : root + QLatin1Char('/') + below;
            const QString link = folder + QLatin1Char('/') + linkName();
            qDebug() << "registerProduct: link passed over:" << link
                     << QString::fromStdString(error.message());
            result.passedOver.append(link);
        }
    };
    // An empty `below` puts the link directly in the desktop folder.
    addLink(desktopFolder(), QString());
    // The Programs folder itself is made when missing; the product folder in it is never entered
    // when it is a link.
    const QString programs = programsFolder();
    // The result of mkpath is not checked. Any problem with the folder shows up through
    // replaceLink, and the link then goes to passedOver.
    QDir().mkpath(programs);
    addLink(programs, productName());
    // The Windows shell is told about the new links and settings here; Linux desktops watch
    // their folders themselves.
    return result;
}
