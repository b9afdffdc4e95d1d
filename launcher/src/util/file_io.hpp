#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "result.hpp"

namespace velmora {

// An open file descriptor for the download's streaming reads and writes, closed on
// destruction. Interrupted calls are repeated; every other failure is returned.
class File {
public:
    enum class Mode {
        Read,      // existing file, read only
        Append,    // read and write at the end, created when missing
        Truncate,  // write only, created or emptied
        Create,    // write only, a new file; fails when the path exists
    };

    static Result<File, std::error_code> open(const std::filesystem::path& path, Mode mode);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Bytes read into `buffer`; 0 at the end of the file.
    Result<std::size_t, std::error_code> read(std::span<char> buffer);
    // Writes all of `bytes`. Every few megabytes the system is asked to start writing the data
    // out, so that a later sync() waits only for the tail.
    std::error_code write(std::string_view bytes);
    // Appends the rest of `source` at this file's position and gives the number of bytes
    // appended. The system copies the data between the files without passing it through this
    // process where it can; otherwise it goes through a buffer of `buffer_size` bytes.
    // Write-back starts as for write().
    Result<std::uint64_t, std::error_code> append_from(File& source, std::size_t buffer_size);
    // Forces the written data to the disk.
    std::error_code sync();
    // Hints that `size` bytes will be written: the blocks are reserved now, without changing
    // the file's length.
    void reserve(std::uint64_t size);

private:
    explicit File(int fd) : fd_(fd) {}

    void count_written(std::size_t bytes);
    Result<std::uint64_t, std::error_code> append_buffered(File& source, std::size_t buffer_size);

    int fd_ = -1;
    std::size_t unstarted_ = 0;  // bytes written since the last write-back was started
};

// Replaces the file at `path` with `bytes` in one step: they are written to a new file in the
// same folder, forced to the disk and renamed over `path`, whose folder is then synced. Until
// the rename, a failure (a full disk, a crash) leaves `path` as it was and removes the new
// file; a reader never sees a cut file.
std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velmora
