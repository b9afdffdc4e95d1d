#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::platform {

enum class RegistryHive { LocalMachine, CurrentUser };

// One registry key in the 64-bit view, named by its hive and its path below the hive
// ("SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"). Key and value names match
// without regard to ASCII letter case, as in the registry. Every call reads the hive afresh and
// a change is on disk when the call returns.
// Linux: one INI file per hive ("HKEY_LOCAL_MACHINE.ini", "HKEY_CURRENT_USER.ini") under
// $VELMORA_REGISTRY_ROOT, default /var/lib/velmora/registry; a section per key, named by its
// path, holding its values in the order they were first written.
class RegistryKey {
public:
    RegistryKey(RegistryHive hive, std::string_view path);

    // Creates the key when it is missing (its values stay as they are); false when the hive
    // cannot be written.
    bool create() const;
    bool exists() const;
    // The value's text; none when the key or the value is missing.
    std::optional<std::string> value(std::string_view name) const;
    // All values in their stored order.
    std::vector<std::pair<std::string, std::string>> values() const;
    // Writes one value, creating the key when needed; a value that exists keeps its place.
    bool set_value(std::string_view name, std::string_view text) const;
    // Deletes the key with all its values and subkeys; true also when there was nothing to delete.
    bool remove() const;

    const std::string& path() const { return path_; }

private:
    RegistryHive hive_;
    std::string path_;
};

}  // namespace velmora::platform
