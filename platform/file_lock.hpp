#pragma once

#include <filesystem>
#include <optional>

namespace velmora::platform {

// An exclusive lock on a lock file, held until the object is destroyed or the process ends
// (the system releases it even after a crash). The file itself is left in place: removing it
// would let a later process lock a new file while another still holds the old one.
class FileLock {
public:
    // Takes the lock without waiting; none when another process holds it or the file cannot
    // be opened or created.
    static std::optional<FileLock> try_lock(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace velmora::platform
