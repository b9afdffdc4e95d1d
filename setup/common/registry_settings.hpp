#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <system_error>

#include "platform/registry.hpp"

// A registry key named by its full path ("HKEY_LOCAL_MACHINE\SOFTWARE\..."), always in the
// 64-bit view. Reading never creates the key; the first value written does. Only the hives
// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are known; any other path reads and writes nothing.
// A hive that cannot be read or written gives false and empty answers, and a debug line with
// the cause.
class RegistrySettings {
public:
    explicit RegistrySettings(const QString& path);

    // The value's text; empty when it is missing.
    QString value(const QString& name) const;
    QList<QPair<QString, QString>> values() const;
    bool setValue(const QString& name, const QString& text);
    // Deletes the subkey `name` with all its values and subkeys.
    bool remove(const QString& name);
    bool exists() const;
    // Whether a change could be written now (the hive readable, its lock taken); writes nothing.
    bool writable() const;

private:
    velmora::platform::RegistryKey key(const QString& subkey = QString()) const;
    // True without an error; otherwise writes the debug line of the failed operation.
    bool succeeded(const char* operation, std::error_code error,
                   const QString& name = QString()) const;

    std::optional<velmora::platform::RegistryHive> hive;  // none for a hive we do not know
    QString keyPath;                                      // below the hive
    QString fullPath;                                     // as given, for the debug lines
};
