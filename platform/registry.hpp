#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace velmora::platform {

enum class RegistryHive { LocalMachine, CurrentUser };

// Failures of the registry itself, beside the system's errors of reading and writing.
enum class RegistryError {
    UnreadableHive = 1,  // the hive's text is not one the registry writes
    InvalidKeyPath,      // a key path that is empty or holds a line end or "]"
    HiveTooLarge,        // the hive file is above the size the registry reads
    HiveNotAFile,        // the hive is a FIFO, a device, a folder or other no regular file
};

const std::error_category& registry_category();
std::error_code make_error_code(RegistryError error);

// One registry key in the 64-bit view, named by its hive and its path below the hive
// ("SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"). Key and value names match
// without regard to ASCII letter case, as in the registry. Every call reads the hive afresh and
// a change is on disk when the call returns. Reads tell a missing key or value (no error, no
// answer) from a hive that cannot be read (an error), and never write; a write that cannot read
// the hive first fails and leaves it untouched.
// Linux: one INI file per hive ("HKEY_LOCAL_MACHINE.ini", "HKEY_CURRENT_USER.ini") under
// $VELMORA_REGISTRY_ROOT, default /var/lib/velmora/registry; a section per key, named by its
// path, holding its values in the order they were first written. Only a missing file is an
// empty hive; a hive must be a regular file (a link to one is followed) of at most 16 MiB.
// Comment lines (';' or '#'), blank lines and blanks around a key's brackets are read past. A
// change rewrites only the lines it changes: every other line stays byte for byte. Each change
// reads, changes and replaces the file (through a link, the link's target) while it holds a
// lock on "<hive file>.lock", so writers of all processes and threads keep each other's values.
class RegistryKey {
public:
    using Values = std::vector<std::pair<std::string, std::string>>;

    RegistryKey(RegistryHive hive, std::string_view path);

    [[nodiscard]] std::error_code exists(bool& out) const;
    // The value's text; none when the key or the value is missing.
    [[nodiscard]] std::error_code value(std::string_view name,
                                        std::optional<std::string>& out) const;
    // All values in their stored order; none when the key is missing.
    [[nodiscard]] std::error_code values(Values& out) const;
    // Writes one value, creating the key when needed; a value that exists keeps its place.
    [[nodiscard]] std::error_code set_value(std::string_view name, std::string_view text) const;
    // Writes the values in their order as set_value does, all in one change of the hive: a
    // crash leaves the hive as it was or with every one of them, never with a part.
    [[nodiscard]] std::error_code set_values(const Values& values) const;
    // Deletes the key with all its values and subkeys; no error when there was nothing to delete.
    [[nodiscard]] std::error_code remove() const;
    // Whether a change could be written now: the hive can be read and its lock taken. Changes
    // no key or value.
    [[nodiscard]] std::error_code check_writable() const;

    const std::string& path() const { return path_; }

private:
    RegistryHive hive_;
    std::string path_;
};

// The file that holds `hive` (Linux: the INI file under $VELMORA_REGISTRY_ROOT), for telling
// the user which one cannot be read or written.
[[nodiscard]] std::filesystem::path registry_hive_file(RegistryHive hive);

}  // namespace velmora::platform

template <>
struct std::is_error_code_enum<velmora::platform::RegistryError> : std::true_type {};
