#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

#include "base/result.hpp"
#include "platform/file.hpp"

namespace velmora::unzip {

enum class SeekFrom : std::uint8_t { Start, Current, End };

// A readable, seekable view of one open file. Copies share the file and each keeps its own
// position, so many threads can read the same file at once, each through its own copy.
// Reads are positional, so readers never disturb each other and need no lock.
class SharedFileReader {
public:
    // Takes the open `file`; it is closed when the last copy is gone.
    explicit SharedFileReader(platform::File file);
    // Opens `path` for reading only.
    static Result<SharedFileReader, std::error_code> open(const std::filesystem::path& path);

    // Reads once at this reader's position into `buffer` and advances the position by the
    // count read; 0 means the position is at or past the end.
    Result<std::size_t, std::error_code> read(std::span<std::byte> buffer);
    // Moves the position and returns it; no range check. Seeking from the end asks the file
    // for its length the first time and caches it.
    std::uint64_t seek(SeekFrom from, std::int64_t offset);
    std::uint64_t position() const { return position_; }
    std::uint64_t length();

private:
    std::shared_ptr<const platform::File> file_;
    std::uint64_t position_ = 0;
    std::optional<std::uint64_t> cached_length_;
};

}  // namespace velmora::unzip
