#include "install_records.hpp"

#include "common/product_registration.hpp"
#include "common/registry_settings.hpp"
#include "platform/environment.hpp"

namespace velmora::installer {

QString uninstallEntryValue(const QString& name) {
    return RegistrySettings(uninstallEntryPath(productName())).value(name);
}

void writeShortId(const QString& company, const QString& product, const QString& shortId) {
    RegistrySettings("HKEY_CURRENT_USER\\Software\\" + company + "\\" + product)
        .setValue("shortId", shortId);
}

QString expandEnvironment(const QString& text) {
    return QString::fromStdString(velmora::platform::expand_environment(text.toStdString()));
}

}  // namespace velmora::installer
