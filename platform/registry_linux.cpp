#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <system_error>

#include "platform/ascii_case.hpp"
#include "platform/file.hpp"
#include "platform/file_lock.hpp"
#include "platform/registry.hpp"

namespace velmora::platform {

namespace {

namespace fs = std::filesystem;

using Values = RegistryKey::Values;

struct Section {
    std::string path;
    Values values;
};

using Hive = std::vector<Section>;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

class RegistryCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "registry"; }
    std::string message(int code) const override {
        switch (static_cast<RegistryError>(code)) {
            case RegistryError::UnreadableHive:
                return "the hive file holds text the registry cannot read";
            case RegistryError::InvalidKeyPath:
                return "the key path is empty or holds a line end or \"]\"";
        }
        return "registry error " + std::to_string(code);
    }
};

// The key path with its separators tidied: no leading, trailing or doubled backslashes.
std::string tidy_path(std::string_view path) {
    std::string out;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const auto end = std::min(path.find('\\', pos), path.size());
        if (end > pos) {
            out += (out.empty() ? "" : "\\") + std::string(path.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return out;
}

bool within(std::string_view path, std::string_view key) {
    return equal_ignoring_ascii_case(path, key) ||
           (path.size() > key.size() && path[key.size()] == '\\' &&
            equal_ignoring_ascii_case(path.substr(0, key.size()), key));
}

fs::path hive_file(RegistryHive hive) {
    const char* root = std::getenv("VELMORA_REGISTRY_ROOT");
    const fs::path folder = root != nullptr && *root != '\0' ? root : "/var/lib/velmora/registry";
    return folder / (hive == RegistryHive::LocalMachine ? "HKEY_LOCAL_MACHINE.ini"
                                                        : "HKEY_CURRENT_USER.ini");
}

// Value names escape '=' and a leading '[' as well, so that a line is never misread.
std::string escape(std::string_view text, bool name) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || (name && (c == '=' || (c == '[' && i == 0)))) {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// Reads escaped text from `pos` up to an unescaped `stop` character (or the end); `pos` is left
// on the stop character, or at the end when there is none.
std::string unescape(std::string_view line, std::size_t& pos, char stop) {
    std::string out;
    for (; pos < line.size() && line[pos] != stop; ++pos) {
        if (line[pos] == '\\' && pos + 1 < line.size()) {
            const char next = line[++pos];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += line[pos];
        }
    }
    return out;
}

// One line of the hive into `hive`; false for a line the registry never writes.
bool parse_line(std::string_view line, Hive& hive) {
    if (line.empty()) {
        return true;
    }
    if (line.front() == '[') {
        const std::string path =
            line.back() == ']' ? tidy_path(line.substr(1, line.size() - 2)) : std::string();
        if (!path.empty()) {
            hive.push_back({path, {}});
        }
        return !path.empty();
    }
    std::size_t pos = 0;
    std::string name = unescape(line, pos, '=');
    if (hive.empty() || pos == line.size()) {
        return false;
    }
    ++pos;
    hive.back().values.emplace_back(std::move(name), unescape(line, pos, '\0'));
    return true;
}

// The hive's text, with line feeds or CR LF and an optional UTF-8 byte-order mark.
std::error_code parse_hive(std::string_view text, Hive& out) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    Hive hive;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (!parse_line(line, hive)) {
            return RegistryError::UnreadableHive;
        }
    }
    out = std::move(hive);
    return {};
}

// Only a missing file is an empty hive; every other failure is the caller's to report.
std::error_code read_hive(const fs::path& file, Hive& out) {
    std::string text;
    if (const auto error = read_whole_file(file, text)) {
        if (error != std::errc::no_such_file_or_directory) {
            return error;
        }
        out.clear();
        return {};
    }
    return parse_hive(text, out);
}

std::string hive_text(const Hive& hive) {
    std::ostringstream out;
    for (const auto& section : hive) {
        out << '[' << section.path << "]\n";
        for (const auto& [name, text] : section.values) {
            out << escape(name, true) << '=' << escape(text, false) << '\n';
        }
        out << '\n';
    }
    return out.str();
}

// Reads the hive, lets `change` edit it and writes it back when `change` says it changed
// anything; all under the hive's lock, so no other writer's change is lost in between. A change
// that has nothing to do (a key already there, or none to remove) takes no lock and creates no
// folder.
std::error_code change_hive(RegistryHive which, const std::function<bool(Hive&)>& change) {
    const auto file = hive_file(which);
    Hive hive;
    std::error_code error = read_hive(file, hive);
    if (error || !change(hive)) {
        return error;
    }
    fs::create_directories(file.parent_path(), error);
    if (error) {
        return error;
    }
    FileLock lock;
    if ((error = FileLock::lock(file.string() + ".lock", lock))) {
        return error;
    }
    if ((error = read_hive(file, hive))) {
        return error;
    }
    return change(hive) ? write_file_atomically(file, hive_text(hive)) : std::error_code();
}

Section* find_section(Hive& hive, std::string_view path) {
    const auto it = std::find_if(hive.begin(), hive.end(), [&](const Section& s) {
        return equal_ignoring_ascii_case(s.path, path);
    });
    return it == hive.end() ? nullptr : &*it;
}

// The key's section as the hive holds it now; none when the key is missing.
std::error_code read_section(RegistryHive which, std::string_view path,
                             std::optional<Section>& out) {
    Hive hive;
    if (const auto error = read_hive(hive_file(which), hive)) {
        return error;
    }
    const Section* section = find_section(hive, path);
    out = section == nullptr ? std::nullopt : std::optional<Section>(*section);
    return {};
}

bool key_path_is_valid(std::string_view path) {
    return !path.empty() && std::none_of(path.begin(), path.end(),
                                         [](char c) { return c == '\n' || c == '\r' || c == ']'; });
}

}  // namespace

const std::error_category& registry_category() {
    static const RegistryCategory category;
    return category;
}

std::error_code make_error_code(RegistryError error) {
    return {static_cast<int>(error), registry_category()};
}

RegistryKey::RegistryKey(RegistryHive hive, std::string_view path)
    : hive_(hive), path_(tidy_path(path)) {}

std::error_code RegistryKey::create() const {
    if (!key_path_is_valid(path_)) {
        return RegistryError::InvalidKeyPath;
    }
    return change_hive(hive_, [&](Hive& hive) {
        if (find_section(hive, path_) != nullptr) {
            return false;
        }
        hive.push_back({path_, {}});
        return true;
    });
}

std::error_code RegistryKey::exists(bool& out) const {
    std::optional<Section> section;
    const auto error = read_section(hive_, path_, section);
    out = !error && section.has_value();
    return error;
}

std::error_code RegistryKey::value(std::string_view name, std::optional<std::string>& out) const {
    Values all;
    const auto error = values(all);
    const auto it = std::find_if(all.begin(), all.end(), [&](const auto& entry) {
        return equal_ignoring_ascii_case(entry.first, name);
    });
    out = it == all.end() ? std::nullopt : std::optional<std::string>(it->second);
    return error;
}

std::error_code RegistryKey::values(Values& out) const {
    std::optional<Section> section;
    const auto error = read_section(hive_, path_, section);
    out = section ? std::move(section->values) : Values{};
    return error;
}

std::error_code RegistryKey::set_value(std::string_view name, std::string_view text) const {
    if (!key_path_is_valid(path_)) {
        return RegistryError::InvalidKeyPath;
    }
    return change_hive(hive_, [&](Hive& hive) {
        Section* section = find_section(hive, path_);
        if (section == nullptr) {
            section = &hive.emplace_back(Section{path_, {}});
        }
        const auto it = std::find_if(
            section->values.begin(), section->values.end(),
            [&](const auto& entry) { return equal_ignoring_ascii_case(entry.first, name); });
        if (it == section->values.end()) {
            section->values.emplace_back(std::string(name), std::string(text));
        } else {
            it->second = std::string(text);
        }
        return true;
    });
}

std::error_code RegistryKey::remove() const {
    return change_hive(hive_, [&](Hive& hive) {
        return std::erase_if(hive, [&](const Section& s) { return within(s.path, path_); }) > 0;
    });
}

std::error_code RegistryKey::check_writable() const {
    const auto file = hive_file(hive_);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    FileLock lock;
    if (error || (error = FileLock::lock(file.string() + ".lock", lock))) {
        return error;
    }
    Hive hive;
    return read_hive(file, hive);
}

}  // namespace velmora::platform
