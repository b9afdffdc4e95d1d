/*
 * Wraps a POSIX descriptor whose reads, writes and syncs retry on EINTR, and counts written bytes
 * to start kernel write-back every 8 MiB. append_from copies with copy_file_range and falls back
 * to a read/write loop when the first call reports that the two files cannot be copied that way.
 * write_file_atomically chains these calls: create a new hidden sibling, write it, fsync it,
 * rename it over the target, then fsync the folder.
 */
#include "util/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/process_list.hpp"

namespace velmora {

namespace {

// 8 MiB is both the write-back threshold and the most that each copy_file_range call asks for.
constexpr std::size_t kWriteBackStep = 8 << 20;

// copy_file_range failures that only say the two files cannot be copied between this way.
bool copy_unsupported(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

std::error_code last_error() {
    return {errno, std::system_category()};
}

int open_flags(File::Mode mode) {
    switch (mode) {
        case File::Mode::Read:
            return O_RDONLY;
        case File::Mode::Append:
            return O_RDWR | O_APPEND | O_CREAT;
        case File::Mode::Truncate:
            return O_WRONLY | O_CREAT | O_TRUNC;
        case File::Mode::Create:
            return O_WRONLY | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

// A name for a new file beside `path` that no other writer of this or another process picks.
std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
    // The counter is static and atomic, so threads of one process never get the same number, and
    // the process id keeps processes apart. For /a/b.json in process 42, the first name is
    // /a/.b.json.42.0.tmp.
    static std::atomic<unsigned> counter{0};
    return path.parent_path() /
           ("." + path.filename().string() + "." + std::to_string(platform::current_process_id()) +
            "." + std::to_string(counter.fetch_add(1)) + ".tmp");
}

// Writes `bytes` into `file`, forces them to the disk and closes it.
std::error_code write_and_sync(File file, std::string_view bytes) {
    if (const auto error = file.write(bytes)) {
        return error;
    }
    // The file is owned here, so it is closed on return whether or not the sync failed.
    return file.sync();
}

// Forces a rename inside `folder` to the disk.
std::error_code sync_folder(const std::filesystem::path& folder) {
    // A path with no folder part has an empty parent, which means the current folder.
    auto dir = File::open(folder.empty() ? "." : folder, File::Mode::Read);
    if (!dir) {
        return dir.error();
    }
    return dir->sync();
}

}  // namespace

std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path temporary = temporary_sibling(path);
    // Create uses O_EXCL, so a leftover file with the same name is an error rather than being
    // overwritten.
    auto file = File::open(temporary, File::Mode::Create);
    if (!file) {
        return file.error();
    }
    std::error_code error = write_and_sync(std::move(*file), bytes);
    if (!error) {
        // Renaming only after the sync means a crash cannot leave path naming a file whose data
        // never reached the disk.
        std::filesystem::rename(temporary, path, error);
    }
    if (error) {
        std::error_code ignored;  // the error that counts is the one above
        std::filesystem::remove(temporary, ignored);
        return error;
    }
    // A failure here comes after the rename, so path already holds the new bytes.
    return sync_folder(path.parent_path());
}

Result<File, std::error_code> File::open(const std::filesystem::path& path, Mode mode) {
    int fd = -1;
    do {
        // O_CLOEXEC keeps the descriptor out of child processes; 0644 applies only when a file is
        // created.
        fd = ::open(path.c_str(), open_flags(mode) | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return last_error();
    }
    return File(fd);
}

// The moved-from file keeps fd -1, so its destructor closes nothing.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), unstarted_(std::exchange(other.unstarted_, 0)) {}

File& File::operator=(File&& other) noexcept {
    // Swapping hands this file's old descriptor to other, which closes it when destroyed.
    std::swap(fd_, other.fd_);
    std::swap(unstarted_, other.unstarted_);
    return *this;
}

File::~File() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Result<std::size_t, std::error_code> File::read(std::span<char> buffer) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return last_error();
        }
    }
}

std::error_code File::write(std::string_view bytes) {
    const std::size_t total = bytes.size();
    // write may take fewer bytes than asked, so the loop resumes with the rest.
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    count_written(total);
    return {};
}

Result<std::uint64_t, std::error_code> File::append_from(File& source, std::size_t buffer_size) {
    std::uint64_t appended = 0;
    for (;;) {
        const ssize_t copied =
            ::copy_file_range(source.fd_, nullptr, fd_, nullptr, kWriteBackStep, 0);
        if (copied == 0) {
            return appended;
        }
        if (copied > 0) {
            appended += static_cast<std::uint64_t>(copied);
            count_written(static_cast<std::size_t>(copied));
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        // The fallback happens only before anything is copied; a later failure returns the error,
        // and the bytes already copied are not reported.
        if (appended == 0 && copy_unsupported(errno)) {
            return append_buffered(source, buffer_size);
        }
        return last_error();
    }
}

Result<std::uint64_t, std::error_code> File::append_buffered(File& source,
                                                             std::size_t buffer_size) {
    std::vector<char> buffer(buffer_size);
    std::uint64_t appended = 0;
    for (;;) {
        const auto got = source.read(buffer);
        if (!got) {
            return got.error();
        }
        if (*got == 0) {
            return appended;
        }
        if (const auto error = write({buffer.data(), *got})) {
            return error;
        }
        appended += *got;
    }
}

void File::count_written(std::size_t bytes) {
    unstarted_ += bytes;
    if (unstarted_ >= kWriteBackStep) {
        // Only a hint: the data is safe on the disk after sync(), whatever this answers.
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        unstarted_ = 0;
    }
}

std::error_code File::sync() {
    int done = 0;
    do {
        done = ::fsync(fd_);
    } while (done != 0 && errno == EINTR);
    return done == 0 ? std::error_code() : last_error();
}

// FALLOC_FL_KEEP_SIZE allocates the blocks without changing the file's length.
void File::reserve(std::uint64_t size) {
    ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
}

}  // namespace velmora
