/*
 * Each system call here is repeated on EINTR and its errno turned into an error_code. write,
 * write_at and copy_from report their bytes to count_written, which starts write-back every 8 MiB
 * so that sync() finds little left. copy_from copies in the kernel with copy_file_range and falls
 * back to copy_buffered, built on read_at and write_at, when the two files cannot be copied
 * between that way. write_file_atomically chains temporary_sibling, write_and_sync, rename and
 * sync_folder.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/descriptor_linux.hpp"
#include "platform/file.hpp"

namespace velmora::platform {

namespace {

// 8 MiB is both the write-back step and the largest piece asked of copy_file_range at once, so a
// 20 MiB copy moves as 8, 8 and 4 MiB.
constexpr std::size_t kWriteBackStep = 8 << 20;

// copy_file_range failures that only say the two files cannot be copied between this way.
bool copy_unsupported(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

using descriptor::last_error;

// Create adds O_EXCL, so any existing entry at the path, a link included, fails with EEXIST
// instead of being written through.
int open_flags(File::Mode mode) {
    switch (mode) {
        case File::Mode::Read:
            return O_RDONLY;
        case File::Mode::Create:
            return O_WRONLY | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

// A name for a new file beside `path` that no other writer of this or another process picks.
std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
    // The process id keeps processes apart and the atomic counter keeps threads and calls within
    // one apart: for dir/app.cfg in process 4211 the names are dir/.app.cfg.4211.0.tmp, then
    // dir/.app.cfg.4211.1.tmp.
    static std::atomic<unsigned> counter{0};
    return path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) +
                                 "." + std::to_string(counter.fetch_add(1)) + ".tmp");
}

// Writes `bytes` into `file`, forces them to the disk and closes it.
std::error_code write_and_sync(File file, std::string_view bytes) {
    if (const auto error = file.write(bytes)) {
        return error;
    }
    // `file` is owned by this function, so its descriptor closes on return, before the caller
    // renames or removes the temporary.
    return file.sync();
}

// Forces a rename inside `folder` to the disk.
std::error_code sync_folder(const std::filesystem::path& folder) {
    File dir;
    // An empty parent means a bare file name in the current folder, so "." is opened; syncing the
    // folder is what makes a rename inside it durable.
    if (const auto error = File::open(folder.empty() ? "." : folder, File::Mode::Read, dir)) {
        return error;
    }
    return dir.sync();
}

}  // namespace

std::error_code File::open(const std::filesystem::path& path, Mode mode, File& out) {
    int handle = -1;
    do {
        handle = ::open(path.c_str(), open_flags(mode) | O_CLOEXEC, 0644);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        return last_error();
    }
    out = File(handle);
    return {};
}

std::error_code File::read(std::span<char> buffer, std::size_t& got) {
    for (;;) {
        const ssize_t count = ::read(handle_.get(), buffer.data(), buffer.size());
        if (count >= 0) {
            got = static_cast<std::size_t>(count);
            return {};
        }
        if (errno != EINTR) {
            return last_error();
        }
    }
}

std::error_code File::read_at(std::uint64_t offset, std::span<std::byte> buffer,
                              std::size_t& got) const {
    constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    // An offset past what off_t can hold lies beyond any file's end, so it reads as end of file,
    // not as an error.
    if (offset > kMaxOffset) {
        got = 0;
        return {};
    }
    ssize_t count = 0;
    do {
        count = ::pread(handle_.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        return last_error();
    }
    got = static_cast<std::size_t>(count);
    return {};
}

std::error_code File::length(std::uint64_t& out) const {
    return descriptor::length(handle_.get(), out);
}

std::error_code File::write(std::string_view bytes) {
    if (const auto error = descriptor::write_all(handle_.get(), bytes.data(), bytes.size())) {
        return error;
    }
    count_written(bytes.size());
    return {};
}

std::error_code File::write_at(std::uint64_t offset, std::string_view bytes) {
    if (const auto error =
            descriptor::write_all_at(handle_.get(), offset, bytes.data(), bytes.size())) {
        return error;
    }
    count_written(bytes.size());
    return {};
}

std::error_code File::copy_from(const File& source, std::uint64_t from, std::uint64_t to,
                                std::uint64_t length, std::size_t buffer_size,
                                std::uint64_t& copied) {
    copied = 0;
    // copy_file_range advances these two offsets by what it moves, and because it gets them by
    // pointer neither file's own position changes.
    auto in = static_cast<off_t>(from);
    auto out = static_cast<off_t>(to);
    while (copied < length) {
        const auto step =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - copied, kWriteBackStep));
        const ssize_t moved =
            ::copy_file_range(source.handle_.get(), &in, handle_.get(), &out, step, 0);
        // 0 means the source ended at `in`: the copy stops with `copied` below `length` and no
        // error.
        if (moved == 0) {
            return {};
        }
        if (moved > 0) {
            copied += static_cast<std::uint64_t>(moved);
            count_written(static_cast<std::size_t>(moved));
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        // The buffered copy takes over only before any byte has moved; after a partial kernel copy
        // these errors are returned as they are.
        if (copied == 0 && copy_unsupported(errno)) {
            return copy_buffered(source, from, to, length, buffer_size, copied);
        }
        return last_error();
    }
    return {};
}

std::error_code File::copy_buffered(const File& source, std::uint64_t from, std::uint64_t to,
                                    std::uint64_t length, std::size_t buffer_size,
                                    std::uint64_t& copied) {
    std::vector<std::byte> buffer(buffer_size);
    while (copied < length) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - copied, buffer_size));
        std::size_t got = 0;
        // read_at and write_at take explicit offsets, from+copied and to+copied, so neither file's
        // position moves, as with the kernel copy.
        if (const auto error = source.read_at(from + copied, {buffer.data(), wanted}, got)) {
            return error;
        }
        if (got == 0) {
            return {};
        }
        const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), got);
        if (const auto error = write_at(to + copied, bytes)) {
            return error;
        }
        copied += got;
    }
    return {};
}

void File::count_written(std::size_t bytes) {
    unstarted_ += bytes;
    // With three 3 MiB writes the third brings the count to 9 MiB: write-back of the whole file
    // (range 0, 0) starts and the count restarts at 0, not at 1 MiB.
    if (unstarted_ >= kWriteBackStep) {
        // Only a hint: the data is safe on the disk after sync(), whatever this answers.
        ::sync_file_range(handle_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        unstarted_ = 0;
    }
}

std::error_code File::sync() {
    int done = 0;
    do {
        done = ::fsync(handle_.get());
    } while (done != 0 && errno == EINTR);
    return done == 0 ? std::error_code() : last_error();
}

void File::reserve(std::uint64_t size) {
    ::fallocate(handle_.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
}

std::error_code read_whole_file(const std::filesystem::path& path, std::string& out) {
    File file;
    if (const auto error = File::open(path, File::Mode::Read, file)) {
        return error;
    }
    std::string content;
    // A 64 KiB stack buffer per read; `out` is replaced only once the end is reached, so a failed
    // read leaves it as it was.
    char buffer[64 * 1024];
    for (;;) {
        std::size_t got = 0;
        if (const auto error = file.read(buffer, got)) {
            return error;
        }
        if (got == 0) {
            out = std::move(content);
            return {};
        }
        content.append(buffer, got);
    }
}

std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path temporary = temporary_sibling(path);
    File file;
    if (const auto error = File::open(temporary, File::Mode::Create, file)) {
        return error;
    }
    std::error_code error = write_and_sync(std::move(file), bytes);
    if (!error) {
        // A rename within one folder replaces `path` in one step, so readers see either the old
        // file or the whole new one.
        std::filesystem::rename(temporary, path, error);
    }
    if (error) {
        std::error_code ignored;  // the error that counts is the one above
        std::filesystem::remove(temporary, ignored);
        return error;
    }
    return sync_folder(path.parent_path());
}

}  // namespace velmora::platform
