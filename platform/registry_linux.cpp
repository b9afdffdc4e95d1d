#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/ascii_case.hpp"
#include "platform/file.hpp"
#include "platform/file_lock.hpp"
#include "platform/link_safe_files.hpp"
#include "platform/registry.hpp"

namespace velmora::platform {

namespace {

namespace fs = std::filesystem;

using Values = RegistryKey::Values;

// The largest hive read or written: far above what any program stores, far below what would
// strain the memory.
constexpr std::size_t kMaxHiveSize = 16 << 20;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t";

// One line of the hive: its stored text, kept byte for byte unless the line itself changes,
// and what it says.
struct Line {
    enum class Kind { Blank, Comment, Key, Value };

    std::string stored;  // with its line end, if it has one
    Kind kind = Kind::Blank;
    std::string path;  // Key: the key path, tidied
    std::string name;  // Value
    std::string text;  // Value
};

struct Hive {
    std::string byte_order_mark;  // as stored: empty or the UTF-8 mark
    std::vector<Line> lines;
};

class RegistryCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "registry"; }
    std::string message(int code) const override {
        switch (static_cast<RegistryError>(code)) {
            case RegistryError::UnreadableHive:
                return "the hive file holds text the registry cannot read";
            case RegistryError::InvalidKeyPath:
                return "the key path is empty or holds a line end or \"]\"";
            case RegistryError::HiveTooLarge:
                return "the hive file is larger than 16 MiB";
            case RegistryError::HiveNotAFile:
                return "the hive is not a regular file (a FIFO, a device or a folder)";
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

// The characters a name escapes beside the backslash and the line ends: '=' ends the name, and
// a name must never make its line look like a key or a comment.
constexpr std::string_view kNameSpecials = "=[;#";

// Every backslash the writer puts down starts one of the escapes that the reader takes back, so
// that the text reads back exactly as it was written.
std::string escape(std::string_view text, bool name) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            if (c == '\\' || (name && kNameSpecials.find(c) != std::string_view::npos)) {
                out += '\\';
            }
            out += c;
        }
    }
    return out;
}

// Reads escaped text from `pos`: a name up to its unescaped '=', where `pos` is left (or at the
// end when there is none), a value to the end of the line. Only the escapes that the writer
// makes are taken back; any other backslash is text, as hand-written Windows paths have it
// ("C:\Program Files").
std::string unescape(std::string_view line, std::size_t& pos, bool name) {
    std::string out;
    for (; pos < line.size() && !(name && line[pos] == '='); ++pos) {
        const char next = pos + 1 < line.size() ? line[pos + 1] : '\0';
        const bool escaped =
            line[pos] == '\\' &&
            (next == '\\' || next == 'n' || next == 'r' ||
             (name && next != '\0' && kNameSpecials.find(next) != std::string_view::npos));
        if (escaped) {
            ++pos;
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += line[pos];
        }
    }
    return out;
}

// What one line says, given its text without the line end; false for a line the registry cannot
// read. Blank lines, comments (';' or '#') and blanks around a key's brackets are hand edits
// that the registry reads past.
bool parse_line(std::string_view text, bool in_key, Line& line) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        line.kind = Line::Kind::Blank;
        return true;
    }
    if (text[first] == ';' || text[first] == '#') {
        line.kind = Line::Kind::Comment;
        return true;
    }
    if (text[first] == '[') {
        const auto last = text.find_last_not_of(kBlanks);
        line.kind = Line::Kind::Key;
        line.path = text[last] == ']' ? tidy_path(text.substr(first + 1, last - first - 1)) : "";
        return !line.path.empty();
    }
    std::size_t pos = 0;
    line.kind = Line::Kind::Value;
    line.name = unescape(text, pos, true);
    if (!in_key || pos == text.size()) {
        return false;
    }
    ++pos;
    line.text = unescape(text, pos, false);
    return true;
}

// The hive's text, with line feeds or CR LF and an optional UTF-8 byte-order mark.
std::error_code parse_hive(std::string_view text, Hive& out) {
    Hive hive;
    if (text.starts_with(kByteOrderMark)) {
        hive.byte_order_mark = kByteOrderMark;
        text.remove_prefix(kByteOrderMark.size());
    }
    bool in_key = false;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size() - 1) + 1;
        Line line;
        line.stored = text.substr(0, end);
        text.remove_prefix(end);
        std::string_view content = line.stored;
        if (content.ends_with('\n')) {
            content.remove_suffix(content.ends_with("\r\n") ? 2 : 1);
        }
        if (!parse_line(content, in_key, line)) {
            return RegistryError::UnreadableHive;
        }
        in_key = in_key || line.kind == Line::Kind::Key;
        hive.lines.push_back(std::move(line));
    }
    out = std::move(hive);
    return {};
}

// The file that the hive's name stands for: a link's target (resolved in full), else the name
// itself.
std::error_code hive_target(const fs::path& file, fs::path& out) {
    std::error_code error;
    const auto status = fs::symlink_status(file, error);
    if (status.type() == fs::file_type::not_found) {
        out = file;
        return {};
    }
    out = !error && fs::is_symlink(status) ? fs::canonical(file, error) : file;
    return error;
}

// Only a missing file is an empty hive; every other failure is the caller's to report. A link is
// followed, but only to a regular file of at most the size cap, and a FIFO is never waited on.
std::error_code read_hive(const fs::path& file, Hive& out) {
    fs::path target;
    std::string text;
    std::error_code error = hive_target(file, target);
    if (!error) {
        error = read_regular_file(target, kMaxHiveSize, text);
    }
    if (error == std::errc::no_such_file_or_directory) {
        out = {};
        return {};
    }
    if (error == std::errc::file_too_large) {
        return RegistryError::HiveTooLarge;
    }
    if (error == std::errc::invalid_argument) {
        return RegistryError::HiveNotAFile;
    }
    return error ? error : parse_hive(text, out);
}

std::string hive_text(const Hive& hive) {
    std::string out = hive.byte_order_mark;
    for (const auto& line : hive.lines) {
        out += line.stored;
    }
    return out;
}

// Writes the hive where it lies: through a link to the link's target, in the target's folder,
// so that the link stays; a link that leads nowhere is refused.
std::error_code write_hive(const fs::path& file, const Hive& hive) {
    const std::string text = hive_text(hive);
    if (text.size() > kMaxHiveSize) {
        return RegistryError::HiveTooLarge;
    }
    fs::path target;
    const auto error = hive_target(file, target);
    return error ? error : write_file_atomically(target, text);
}

// Reads the hive, lets `change` edit it and writes it back when `change` says it changed
// anything; all under the hive's lock, so no other writer's change is lost in between. A change
// that has nothing to do (a value already so, or no key to remove) takes no lock, creates no
// folder and writes nothing.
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
    return change(hive) ? write_hive(file, hive) : std::error_code();
}

using LineIt = std::vector<Line>::iterator;

// The lines of the key that starts at `key`, up to the next key line.
LineIt key_end(LineIt key, LineIt end) {
    return std::find_if(std::next(key), end,
                        [](const Line& line) { return line.kind == Line::Kind::Key; });
}

LineIt find_key(Hive& hive, std::string_view path) {
    return std::find_if(hive.lines.begin(), hive.lines.end(), [&](const Line& line) {
        return line.kind == Line::Kind::Key && equal_ignoring_ascii_case(line.path, path);
    });
}

std::string_view stored_end(const Line& line) {
    const std::string_view stored = line.stored;
    return stored.ends_with("\r\n") ? "\r\n" : stored.ends_with('\n') ? "\n" : "";
}

// The line end of new lines: that of the hive's first line, so that a hive keeps one style.
std::string line_end(const Hive& hive) {
    return !hive.lines.empty() && stored_end(hive.lines.front()) == "\r\n" ? "\r\n" : "\n";
}

Line value_line(std::string_view name, std::string_view text, std::string_view end) {
    return {.stored = escape(name, true) + '=' + escape(text, false) + std::string(end),
            .kind = Line::Kind::Value,
            .path = {},
            .name = std::string(name),
            .text = std::string(text)};
}

// The key's values as the hive holds them now; none when the key is missing.
std::error_code read_key(RegistryHive which, std::string_view path, std::optional<Values>& out) {
    Hive hive;
    if (const auto error = read_hive(hive_file(which), hive)) {
        return error;
    }
    const auto key = find_key(hive, path);
    if (key == hive.lines.end()) {
        out.reset();
        return {};
    }
    Values values;
    for (auto it = std::next(key); it != key_end(key, hive.lines.end()); ++it) {
        if (it->kind == Line::Kind::Value) {
            values.emplace_back(it->name, it->text);
        }
    }
    out = std::move(values);
    return {};
}

// Sets the value in the hive; false when it already holds that text.
bool set_in_hive(Hive& hive, std::string_view path, std::string_view name, std::string_view text) {
    const std::string end = line_end(hive);
    auto key = find_key(hive, path);
    if (key == hive.lines.end()) {
        if (!hive.lines.empty() && !hive.lines.back().stored.ends_with('\n')) {
            hive.lines.back().stored += end;
        }
        hive.lines.push_back({.stored = '[' + std::string(path) + ']' + end,
                              .kind = Line::Kind::Key,
                              .path = std::string(path),
                              .name = {},
                              .text = {}});
        hive.lines.push_back(value_line(name, text, end));
        hive.lines.push_back(
            {.stored = end, .kind = Line::Kind::Blank, .path = {}, .name = {}, .text = {}});
        return true;
    }
    const auto last = key_end(key, hive.lines.end());
    auto after = std::next(key);  // where a new value goes: after the key's last value
    for (auto it = std::next(key); it != last; ++it) {
        if (it->kind != Line::Kind::Value) {
            continue;
        }
        if (equal_ignoring_ascii_case(it->name, name)) {
            if (it->text == text) {
                return false;
            }
            *it = value_line(it->name, text, stored_end(*it));
            return true;
        }
        after = std::next(it);
    }
    const auto previous = std::prev(after);
    if (!previous->stored.ends_with('\n')) {
        previous->stored += end;
    }
    hive.lines.insert(after, value_line(name, text, end));
    return true;
}

// Removes the key and its subkeys: their key, value and blank lines. Comments are hand edits
// and stay.
bool remove_from_hive(Hive& hive, std::string_view path) {
    bool removed = false;
    bool in_removed_key = false;
    std::erase_if(hive.lines, [&](const Line& line) {
        if (line.kind == Line::Kind::Key) {
            in_removed_key = within(line.path, path);
            removed = removed || in_removed_key;
        }
        return in_removed_key && line.kind != Line::Kind::Comment;
    });
    return removed;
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

std::error_code RegistryKey::exists(bool& out) const {
    std::optional<Values> values;
    const auto error = read_key(hive_, path_, values);
    out = !error && values.has_value();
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
    std::optional<Values> values;
    const auto error = read_key(hive_, path_, values);
    out = values ? std::move(*values) : Values{};
    return error;
}

std::error_code RegistryKey::set_value(std::string_view name, std::string_view text) const {
    return set_values({{std::string(name), std::string(text)}});
}

std::error_code RegistryKey::set_values(const Values& values) const {
    if (!key_path_is_valid(path_)) {
        return RegistryError::InvalidKeyPath;
    }
    return change_hive(hive_, [&](Hive& hive) {
        bool changed = false;
        for (const auto& [name, text] : values) {
            changed = set_in_hive(hive, path_, name, text) || changed;
        }
        return changed;
    });
}

std::error_code RegistryKey::remove() const {
    return change_hive(hive_, [&](Hive& hive) { return remove_from_hive(hive, path_); });
}

}  // namespace velmora::platform

namespace velmora::platform {

std::filesystem::path registry_hive_file(RegistryHive hive) {
    return hive_file(hive);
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
