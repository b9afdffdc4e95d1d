/*
 * Turns ZIP entry names into relative paths that cannot leave the extraction folder, and into keys
 * that tell when two entries write the same file. safe_relative_path first refuses NUL characters,
 * a leading separator and a drive prefix. It then splits the name on either separator and resolves
 * "." and ".." on a stack of components before it builds the path. target_key gives such a path a
 * comparable text form.
 */
#include "unzip/safe_path.hpp"

#include <string>
#include <vector>

namespace velmora::unzip {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// "C:" and the like: a drive prefix on Windows, refused everywhere for the same archive.
bool has_drive_prefix(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

}  // namespace

std::optional<std::filesystem::path> safe_relative_path(std::string_view name) {
    if (name.find('\0') != std::string_view::npos || (!name.empty() && is_separator(name[0])) ||
        has_drive_prefix(name)) {
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    // The test is "<=" so that the text after the last separator is also taken: "a/" gives "a" and
    // then an empty part, which is dropped.
    while (begin <= name.size()) {
        std::size_t end = begin;
        while (end < name.size() && !is_separator(name[end])) {
            ++end;
        }
        const std::string_view part = name.substr(begin, end - begin);
        // For example, "a/./b\..\c" keeps a and b, pops b for "..", then keeps c, which gives a/c.
        // "a/../.." fails at the second "..".
        if (part == "..") {
            if (parts.empty()) {
                return std::nullopt;
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        begin = end + 1;
    }
    std::filesystem::path path;
    for (const std::string_view part : parts) {
        path /= std::string(part);
    }
    return path;
}

std::string target_key(const std::filesystem::path& relative, bool ignore_case) {
    std::string key = relative.generic_string();
    if (ignore_case) {
        for (char& c : key) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
    }
    return key;
}

}  // namespace velmora::unzip
