#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/file.hpp"
#include "platform/registry.hpp"

namespace velmora::platform {

namespace {

namespace fs = std::filesystem;

using Values = std::vector<std::pair<std::string, std::string>>;

struct Section {
    std::string path;
    Values values;
};

using Hive = std::vector<Section>;

bool same_name(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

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
    return same_name(path, key) || (path.size() > key.size() && path[key.size()] == '\\' &&
                                    same_name(path.substr(0, key.size()), key));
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

// Reads escaped text from `pos` up to an unescaped `stop` character (or the end).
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

Hive read_hive(const fs::path& file) {
    Hive hive;
    std::string text;
    if (read_whole_file(file, text)) {
        return hive;
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            hive.push_back({tidy_path(std::string_view(line).substr(1, line.size() - 2)), {}});
        } else if (!line.empty() && !hive.empty()) {
            std::size_t pos = 0;
            std::string name = unescape(line, pos, '=');
            ++pos;
            std::string text = pos < line.size() ? unescape(line, pos, '\0') : std::string();
            hive.back().values.emplace_back(std::move(name), std::move(text));
        }
    }
    return hive;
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

// Replaces the hive file in one step, so that a reader never sees half of it.
bool write_hive(const fs::path& file, const Hive& hive) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const fs::path temporary = file.string() + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << hive_text(hive);
        out.flush();
        if (!out) {
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, file, ec);
    if (ec) {
        fs::remove(temporary, ec);
    }
    return !ec;
}

Section* find_section(Hive& hive, std::string_view path) {
    const auto it = std::find_if(hive.begin(), hive.end(),
                                 [&](const Section& s) { return same_name(s.path, path); });
    return it == hive.end() ? nullptr : &*it;
}

bool key_path_is_valid(std::string_view path) {
    return !path.empty() && std::none_of(path.begin(), path.end(),
                                         [](char c) { return c == '\n' || c == '\r' || c == ']'; });
}

}  // namespace

RegistryKey::RegistryKey(RegistryHive hive, std::string_view path)
    : hive_(hive), path_(tidy_path(path)) {}

bool RegistryKey::create() const {
    if (!key_path_is_valid(path_)) {
        return false;
    }
    const auto file = hive_file(hive_);
    Hive hive = read_hive(file);
    if (find_section(hive, path_) != nullptr) {
        return true;
    }
    hive.push_back({path_, {}});
    return write_hive(file, hive);
}

bool RegistryKey::exists() const {
    Hive hive = read_hive(hive_file(hive_));
    return find_section(hive, path_) != nullptr;
}

std::optional<std::string> RegistryKey::value(std::string_view name) const {
    for (auto& [stored, text] : values()) {
        if (same_name(stored, name)) {
            return text;
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> RegistryKey::values() const {
    Hive hive = read_hive(hive_file(hive_));
    const Section* section = find_section(hive, path_);
    return section == nullptr ? Values{} : section->values;
}

bool RegistryKey::set_value(std::string_view name, std::string_view text) const {
    if (!key_path_is_valid(path_)) {
        return false;
    }
    const auto file = hive_file(hive_);
    Hive hive = read_hive(file);
    Section* section = find_section(hive, path_);
    if (section == nullptr) {
        section = &hive.emplace_back(Section{path_, {}});
    }
    const auto it = std::find_if(section->values.begin(), section->values.end(),
                                 [&](const auto& entry) { return same_name(entry.first, name); });
    if (it == section->values.end()) {
        section->values.emplace_back(std::string(name), std::string(text));
    } else {
        it->second = std::string(text);
    }
    return write_hive(file, hive);
}

bool RegistryKey::remove() const {
    const auto file = hive_file(hive_);
    Hive hive = read_hive(file);
    const auto old_size = hive.size();
    std::erase_if(hive, [&](const Section& s) { return within(s.path, path_); });
    return hive.size() == old_size || write_hive(file, hive);
}

}  // namespace velmora::platform
