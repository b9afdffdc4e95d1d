#include "install_records.hpp"

#include "common/product_registration.hpp"
#include "common/registry_settings.hpp"
#include "platform/environment.hpp"

namespace velmora::installer {

SetupResult<QString> uninstallEntryValue(const QString& name) {
    return RegistrySettings(uninstallEntryPath(productName())).value(name);
}

QString uninstallEntryValueOrEmpty(const QString& name) {
    auto value = uninstallEntryValue(name);
    return value ? std::move(value).value() : QString();
}

SetupResult<> writeShortId(const QString& company, const QString& product, const QString& shortId) {
    return RegistrySettings("HKEY_CURRENT_USER\\Software\\" + company + "\\" + product)
        .setValue("shortId", shortId);
}

QString expandEnvironment(const QString& text) {
    return QString::fromStdString(velmora::platform::expand_environment(text.toStdString()));
}

}  // namespace velmora::installer
