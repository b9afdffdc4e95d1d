#include "registry_settings.hpp"

namespace {

using velmora::platform::RegistryHive;
using velmora::platform::RegistryKey;

struct HiveName {
    const char* name;
    RegistryHive hive;
};

constexpr HiveName kHives[] = {
    {"HKEY_LOCAL_MACHINE", RegistryHive::LocalMachine},
    {"HKEY_CURRENT_USER", RegistryHive::CurrentUser},
};

}  // namespace

RegistrySettings::RegistrySettings(const QString& path) {
    const int separator = path.indexOf(QLatin1Char('\\'));
    const QString hiveName = separator < 0 ? path : path.left(separator);
    keyPath = separator < 0 ? QString() : path.mid(separator + 1);
    for (const auto& known : kHives) {
        if (hiveName.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0) {
            hive = known.hive;
        }
    }
    if (hive) {
        key().create();
    }
}

RegistryKey RegistrySettings::key(const QString& subkey) const {
    const QString path = subkey.isEmpty() ? keyPath : keyPath + QLatin1Char('\\') + subkey;
    return RegistryKey(*hive, path.toStdString());
}

QString RegistrySettings::value(const QString& name) const {
    const auto text = hive ? key().value(name.toStdString()) : std::nullopt;
    return text ? QString::fromStdString(*text) : QString();
}

QList<QPair<QString, QString>> RegistrySettings::values() const {
    QList<QPair<QString, QString>> out;
    if (hive) {
        for (const auto& [name, text] : key().values()) {
            out.append({QString::fromStdString(name), QString::fromStdString(text)});
        }
    }
    return out;
}

bool RegistrySettings::setValue(const QString& name, const QString& text) {
    return hive && key().set_value(name.toStdString(), text.toStdString());
}

bool RegistrySettings::remove(const QString& name) {
    return hive && !name.isEmpty() && key(name).remove();
}

bool RegistrySettings::exists() const {
    return hive && key().exists();
}
