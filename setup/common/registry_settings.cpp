#include "registry_settings.hpp"

#include <QDebug>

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

RegistrySettings::RegistrySettings(const QString& path) : fullPath(path) {
    const int separator = path.indexOf(QLatin1Char('\\'));
    const QString hiveName = separator < 0 ? path : path.left(separator);
    keyPath = separator < 0 ? QString() : path.mid(separator + 1);
    for (const auto& known : kHives) {
        if (hiveName.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0) {
            hive = known.hive;
        }
    }
}

RegistryKey RegistrySettings::key(const QString& subkey) const {
    const QString path = subkey.isEmpty() ? keyPath : keyPath + QLatin1Char('\\') + subkey;
    return RegistryKey(*hive, path.toStdString());
}

bool RegistrySettings::succeeded(const char* operation, std::error_code error,
                                 const QString& name) const {
    if (error) {
        qDebug() << "Registry:" << operation << fullPath << name
                 << QString::fromStdString(error.message());
    }
    return !error;
}

QString RegistrySettings::value(const QString& name) const {
    std::optional<std::string> text;
    if (hive) {
        succeeded("read", key().value(name.toStdString(), text), name);
    }
    return text ? QString::fromStdString(*text) : QString();
}

QList<QPair<QString, QString>> RegistrySettings::values() const {
    QList<QPair<QString, QString>> out;
    RegistryKey::Values stored;
    if (hive) {
        succeeded("read", key().values(stored));
    }
    for (const auto& [name, text] : stored) {
        out.append({QString::fromStdString(name), QString::fromStdString(text)});
    }
    return out;
}

bool RegistrySettings::setValue(const QString& name, const QString& text) {
    return hive &&
           succeeded("write", key().set_value(name.toStdString(), text.toStdString()), name);
}

bool RegistrySettings::remove(const QString& name) {
    return hive && !name.isEmpty() && succeeded("remove", key(name).remove(), name);
}

bool RegistrySettings::exists() const {
    bool present = false;
    return hive && succeeded("read", key().exists(present)) && present;
}

bool RegistrySettings::writable() const {
    return hive && succeeded("check", key().check_writable());
}
