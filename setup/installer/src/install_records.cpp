/*
 * Reads and writes the values the installer keeps beside an install: the uninstall entry's values,
 * a device identifier taken from that entry or from the machine identifier, the user's short
 * identifier, and expanded environment text.
 */
#include "install_records.hpp"

#include <QDebug>

#include "common/product_registration.hpp"
#include "common/registry_settings.hpp"
#include "common/required_names.hpp"
#include "installer_names.hpp"
#include "platform/environment.hpp"
#include "platform/machine_id.hpp"

namespace velmora::installer {

SetupResult<QString> uninstallEntryValue(const QString& name) {
    // Each call opens the uninstall entry key of productName() afresh.
    return RegistrySettings(uninstallEntryPath(productName())).value(name);
}

QString uninstallEntryValueOrEmpty(const QString& name) {
    auto value = uninstallEntryValue(name);
    // Any error collapses into an empty string, the same as a missing value.
    return value ? std::move(value).value() : QString();
}

QString deviceId() {
    // A stored identifier is preferred, so a reinstall keeps the same one.
    QString id = uninstallEntryValueOrEmpty(QLatin1String(velmora::setup::names::kDeviceId));
    if (id.isEmpty()) {
        // A machine identifier that cannot be read leaves the device identifier empty.
        std::string machine;
        if (!velmora::platform::read_machine_id(velmora::platform::machine_id_file(), machine)) {
            // Each byte of the machine identifier becomes two hexadecimal digits.
            id = QString::fromLatin1(QByteArray::fromStdString(machine).toHex());
        }
    }
    qDebug() << "Create deviceId:" << id;
    return id;
}

SetupResult<> writeShortId(const QString& company, const QString& product, const QString& shortId) {
    // The key path is built by hand from the company and product values that recordShortId reads
    // from the configuration file.
    return RegistrySettings("HKEY_CURRENT_USER\\Software\\" + company + "\\" + product)
        .setValue(QLatin1String(names::kShortIdValue), shortId);
}

QString expandEnvironment(const QString& text) {
    return QString::fromStdString(velmora::platform::expand_environment(text.toStdString()));
}

}  // namespace velmora::installer
