/*
 * Splits a full registry path into one of two known hives and the key path below it, then carries
 * every read, write, removal and check to the platform RegistryKey through the template run. run
 * refuses an unknown hive before anything touches the registry, and it turns any error code into a
 * SetupError of kind Registry. Each operation builds its RegistryKey afresh through key() and
 * converts between QString and std::string at the boundary. setValue passes through setValues, so
 * a single value is written the same way as a batch.
 */
#include "registry_settings.hpp"

#include <QDebug>
#include <string>
#include <type_traits>

namespace {

using velmora::platform::RegistryHive;
using velmora::platform::RegistryKey;

// Pairs a hive's written name with its enumerator; kHives holds the only hives the constructor
// accepts.
struct HiveName {
    const char* name;
    RegistryHive hive;
};

constexpr HiveName kHives[] = {
    {"HKEY_LOCAL_MACHINE", RegistryHive::LocalMachine},
    {"HKEY_CURRENT_USER", RegistryHive::CurrentUser},
};

std::string native(const QString& text) {
    return text.toStdString();
}

}  // namespace

// "HKEY_CURRENT_USER\Software\X" gives hive CurrentUser and keyPath "Software\X". A path without a
// backslash is taken whole as the hive name, with an empty keyPath. The name is matched ignoring
// case; no match leaves hive empty, so every later operation fails in run.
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

// An empty subkey means the key itself. The hive is dereferenced unchecked, so this is only
// reached from inside run, after its check.
RegistryKey RegistrySettings::key(const QString& subkey) const {
    const QString path = subkey.isEmpty() ? keyPath : keyPath + QLatin1Char('\\') + subkey;
    return RegistryKey(*hive, native(path));
}

// The detail is the hive's file when the hive is known, else the path exactly as given.
SetupError RegistrySettings::failure(const char* operation, std::error_code error,
                                     const QString& name) const {
    qDebug() << "Registry:" << operation << fullPath << name
             << QString::fromStdString(error.message());
    const QString file =
        hive ? QString::fromStdString(velmora::platform::registry_hive_file(*hive).string())
             : fullPath;
    return SetupError(SetupErrorKind::Registry, file, error);
}

// For void, `operation` takes nothing; otherwise it fills a value-initialised T, which is returned
// only when the error code is zero.
template <class T, class Operation>
SetupResult<T> RegistrySettings::run(const char* what, const QString& name,
                                     Operation operation) const {
    if (!hive) {
        return failure(what, std::make_error_code(std::errc::invalid_argument), name);
    }
    if constexpr (std::is_void_v<T>) {
        if (const std::error_code error = operation()) {
            return failure(what, error, name);
        }
        return {};
    } else {
        T out{};
        if (const std::error_code error = operation(out)) {
            return failure(what, error, name);
        }
        return out;
    }
}

SetupResult<QString> RegistrySettings::value(const QString& name) const {
    return run<QString>("read", name, [&](QString& out) {
        std::optional<std::string> text;
        const auto error = key().value(native(name), text);
        // A missing value leaves `text` empty and gives an empty string, not a failure of its own.
        out = text ? QString::fromStdString(*text) : QString();
        return error;
    });
}

SetupResult<RegistrySettings::Values> RegistrySettings::values() const {
    return run<Values>("read", QString(), [&](Values& out) {
        RegistryKey::Values stored;
        const auto error = key().values(stored);
        for (const auto& [name, text] : stored) {
            out.append({QString::fromStdString(name), QString::fromStdString(text)});
        }
        return error;
    });
}

SetupResult<> RegistrySettings::setValue(const QString& name, const QString& text) {
    return setValues({{name, text}});
}

// The names are joined with commas only to name the write in its debug line.
SetupResult<> RegistrySettings::setValues(const Values& values) {
    RegistryKey::Values stored;
    QStringList names;
    for (const auto& [name, text] : values) {
        stored.emplace_back(native(name), native(text));
        names.append(name);
    }
    return run<void>("write", names.join(QLatin1Char(',')),
                     [&] { return key().set_values(stored); });
}

SetupResult<> RegistrySettings::remove(const QString& name) {
    // An empty name would make key(name) the key itself, so remove would delete the whole key; it
    // is refused first.
    if (name.isEmpty()) {
        return failure("remove", std::make_error_code(std::errc::invalid_argument), name);
    }
    return run<void>("remove", name, [&] { return key(name).remove(); });
}

SetupResult<bool> RegistrySettings::exists() const {
    return run<bool>("read", QString(), [&](bool& out) { return key().exists(out); });
}

SetupResult<> RegistrySettings::checkWritable() const {
    return run<void>("check", QString(), [&] { return key().check_writable(); });
}
