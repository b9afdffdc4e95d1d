#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/owned_descriptor.hpp"

namespace velmora::platform {

// An open file, closed on destruction. Interrupted calls are repeated; every other failure is
// returned.
class File {
public:
    // A file that is written into from outside data (a chunk, the package) is opened through
    // LinkSafeFolder, never by a path.
    enum class Mode {
        Read,    // existing file, read only
        Create,  // write only, a new file; fails when the path exists
    };

    // Opens `path` into `out`; on failure `out` is left as it was.
    [[nodiscard]] static std::error_code open(const std::filesystem::path& path, Mode mode,
                                              File& out);

    File() = default;

    bool is_open() const { return handle_.valid(); }
    // Reads once at the file's position into `buffer`; `got` is 0 at the end of the file.
    [[nodiscard]] std::error_code read(std::span<char> buffer, std::size_t& got);
    // Reads once at `offset` without moving the file's position, so that many threads can
    // read one file at once.
    [[nodiscard]] std::error_code read_at(std::uint64_t offset, std::span<std::byte> buffer,
                                          std::size_t& got) const;
    // The file's length now.
    [[nodiscard]] std::error_code length(std::uint64_t& out) const;
    // Writes all of `bytes` at the file's position. Every few megabytes the system is asked to
    // start writing the data out, so that a later sync() waits only for the tail.
    [[nodiscard]] std::error_code write(std::string_view bytes);
    // Copies `length` bytes of `source` from its offset `from` to this file's offset `to`, or
    // fewer when `source` ends before; `copied` counts them. Neither file's position moves. The
    // system copies the data in the kernel where it can; otherwise it goes through a buffer of
    // `buffer_size` bytes. Write-back starts as for write().
    [[nodiscard]] std::error_code copy_from(const File& source, std::uint64_t from,
                                            std::uint64_t to, std::uint64_t length,
                                            std::size_t buffer_size, std::uint64_t& copied);
    // Forces the written data to the disk.
    [[nodiscard]] std::error_code sync();
    // Hints that `size` bytes will be written: the blocks are reserved now, without changing
    // the file's length.
    void reserve(std::uint64_t size);

private:
    friend class LinkSafeFolder;
    explicit File(NativeHandle handle) : handle_(handle) {}

    void count_written(std::size_t bytes);
    // Writes all of `bytes` at `offset` without moving the file's position.
    [[nodiscard]] std::error_code write_at(std::uint64_t offset, std::string_view bytes);
    [[nodiscard]] std::error_code copy_buffered(const File& source, std::uint64_t from,
                                                std::uint64_t to, std::uint64_t length,
                                                std::size_t buffer_size, std::uint64_t& copied);

    OwnedDescriptor handle_;
    std::size_t unstarted_ = 0;  // bytes written since the last write-back was started
};

// Reads the whole file at `path` into `out`.
[[nodiscard]] std::error_code read_whole_file(const std::filesystem::path& path, std::string& out);

// Replaces the file at `path` with `bytes` in one step: they are written to a new file in the
// same folder, forced to the disk and renamed over `path`, whose folder is then synced. Until
// the rename, a failure (a full disk, a crash) leaves `path` as it was and removes the new
// file; a reader never sees a cut file. Every file that must survive a crash is written so.
[[nodiscard]] std::error_code write_file_atomically(const std::filesystem::path& path,
                                                    std::string_view bytes);

}  // namespace velmora::platform
