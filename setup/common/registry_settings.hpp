#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <system_error>

#include "common/setup_error.hpp"
#include "platform/registry.hpp"

// A registry key named by its full path ("HKEY_LOCAL_MACHINE\SOFTWARE\..."), always in the
// 64-bit view. Reading never creates the key; the first value written does. Only the hives
// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are known; any other path reads and writes nothing
// and fails. A hive that cannot be read or written fails with the kind Registry, its file as
// the detail and the system's error as the cause.
class RegistrySettings {
public:
    using Values = QList<QPair<QString, QString>>;

    explicit RegistrySettings(const QString& path);

    // The value's text; empty when the key or the value is missing.
    SetupResult<QString> value(const QString& name) const;
    // All values in their stored order; none when the key is missing.
    SetupResult<Values> values() const;
    SetupResult<> setValue(const QString& name, const QString& text);
    // Writes the values in their order, all in one change of the hive: a crash leaves the
    // hive as it was or with every one of them.
    SetupResult<> setValues(const Values& values);
    // Deletes the subkey `name` with all its values and subkeys.
    SetupResult<> remove(const QString& name);
    SetupResult<bool> exists() const;
    // Whether a change could be written now (the hive readable, its lock taken); writes nothing.
    SetupResult<> checkWritable() const;

private:
    velmora::platform::RegistryKey key(const QString& subkey = QString()) const;
    // The error of a failed operation, with its debug line.
    SetupError failure(const char* operation, std::error_code error,
                       const QString& name = QString()) const;
    // Runs `operation` on the key; an unknown hive fails without running it.
    template <class T, class Operation>
    SetupResult<T> run(const char* what, const QString& name, Operation operation) const;

    std::optional<velmora::platform::RegistryHive> hive;  // none for a hive we do not know
    QString keyPath;                                      // below the hive
    QString fullPath;                                     // as given, for the debug lines
};
