#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "base/error.hpp"

namespace velmora::unzip {

// A failure of the ZIP reader: a file error, bytes that are not a valid archive, a feature
// the reader does not handle, or an entry index that the archive does not have.
class [[nodiscard]] ZipError {
public:
    enum class Kind : std::uint8_t { Io, InvalidArchive, UnsupportedArchive, FileNotFound };

    static ZipError io(std::error_code code) { return {Kind::Io, {}, code}; }
    static ZipError invalid(std::string text) { return {Kind::InvalidArchive, std::move(text)}; }
    static ZipError unsupported(std::string text) {
        return {Kind::UnsupportedArchive, std::move(text)};
    }
    static ZipError file_not_found() { return {Kind::FileNotFound}; }

    Kind kind() const { return kind_; }
    // For example "invalid Zip archive: Could not find central directory end".
    std::string display() const;
    // For example InvalidArchive("Could not find central directory end").
    std::string debug() const;
    // The launcher's form: ArchiveError with both texts.
    LauncherError to_launcher_error() const {
        return LauncherError::ArchiveError({display(), debug()});
    }

private:
    ZipError(Kind kind, std::string text = {}, std::error_code code = {})
        : kind_(kind), text_(std::move(text)), code_(code) {}

    Kind kind_;
    std::string text_;
    std::error_code code_;
};

}  // namespace velmora::unzip
