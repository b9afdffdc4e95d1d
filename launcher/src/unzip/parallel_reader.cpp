#include "unzip/parallel_reader.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "logger.hpp"
#include "unzip/safe_path.hpp"
#include "util/folders.hpp"
#include "util/package_name.hpp"

namespace velmora::unzip {

namespace {

constexpr const char* kLogTarget = "Velmora::util";
// Files below this folder belong to the web view, which may hold them open while it runs.
constexpr std::string_view kKeptPrefix = "Velmora_Data/Plugins/x86_64/VuplexWebViewChromium";
// Decoded data is gathered into blocks of this size before each write.
constexpr std::size_t kWriteBufferSize = 1024 * 1024;

std::error_code last_error() {
    return {errno, std::generic_category()};
}

ExtractError unsafe_path() {
    return ExtractError::io(
        {"path can not extract", R"(Custom { kind: Unsupported, error: "path can not extract" })"});
}

// A file descriptor for writing, closed when it goes out of scope unless closed before.
class OutputFile {
public:
    explicit OutputFile(int fd) : fd_(fd) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    int fd() const { return fd_; }
    std::error_code close() {
        const int result = ::close(std::exchange(fd_, -1));
        return result == 0 ? std::error_code() : last_error();
    }

private:
    int fd_;
};

Result<int, std::error_code> open_for_writing(const std::filesystem::path& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return last_error();
    }
    return fd;
}

// Opens the target; when that fails and something is in the way (a library or program that is
// in use), moves it aside to "<name>.bak" and opens the target anew.
Result<int, ExtractError> create_target(const std::filesystem::path& path) {
    if (auto fd = open_for_writing(path)) {
        return *fd;
    }
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::filesystem::path aside = path;
        aside += ".bak";
        std::filesystem::rename(path, aside, ec);
        if (ec) {
            return ExtractError::io(ec);
        }
    }
    auto fd = open_for_writing(path);
    if (!fd) {
        return ExtractError::io(fd.error());
    }
    return *fd;
}

// Adds an execute bit wherever the file has a read bit, as `chmod +x` under the umask would.
std::error_code make_executable(int fd, mode_t mode) {
    const mode_t wanted = (mode & 07777) | ((mode & 0444) >> 2);
    return ::fchmod(fd, wanted) == 0 ? std::error_code() : last_error();
}

std::error_code write_all(int fd, std::span<const std::byte> data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error();
        }
        data = data.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

// Fills `buffer` from the reader as far as the data goes; fewer bytes than its size only at
// the end of the entry.
Result<std::size_t, ZipError> fill(ZipEntryReader& reader, std::span<std::byte> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const auto count = reader.read(buffer.subspan(filled));
        if (!count) {
            return count.error();
        }
        if (*count == 0) {
            break;
        }
        filled += *count;
    }
    return filled;
}

// A reader error here surfaces while copying, so it is a file error that carries the reader's
// texts (a damaged entry's checksum, for one). Returns the number of bytes written.
Result<std::uint64_t, ExtractError> copy_data(ZipEntryReader& reader, int fd,
                                              std::span<std::byte> buffer) {
    std::uint64_t total = 0;
    for (;;) {
        const auto filled = fill(reader, buffer);
        if (!filled) {
            return ExtractError::io({filled.error().display(), filled.error().debug()});
        }
        if (const auto ec = write_all(fd, buffer.first(*filled))) {
            return ExtractError::io(ec);
        }
        total += *filled;
        if (*filled < buffer.size()) {
            return total;
        }
    }
}

bool is_executable(const ZipEntry& entry) {
    const auto mode = entry.unix_mode();
    return mode && (*mode & 0111) != 0;
}

// Gives the opened target the execute bits when the entry asks for them; returns the length
// that the file had before.
Result<std::uint64_t, ExtractError> prepare_target(int fd, const ZipEntry& entry) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return ExtractError::io(last_error());
    }
    if (is_executable(entry)) {
        if (const auto ec = make_executable(fd, info.st_mode)) {
            return ExtractError::io(ec);
        }
    }
    return static_cast<std::uint64_t>(info.st_size);
}

Result<void, ExtractError> write_entry(ZipEntryReader& reader, const std::filesystem::path& path,
                                       std::span<std::byte> buffer) {
    auto fd = create_target(path);
    if (!fd) {
        return std::move(fd).error();
    }
    OutputFile file(*fd);
    const auto old_length = prepare_target(file.fd(), reader.entry());
    if (!old_length) {
        return old_length.error();
    }
    const auto copied = copy_data(reader, file.fd(), buffer);
    if (!copied) {
        return copied.error();
    }
    // An older, longer file is cut only now: truncating before writing makes the file system
    // flush the new data at close, which slows an update down several times over.
    if (*old_length > *copied && ::ftruncate(file.fd(), static_cast<off_t>(*copied)) != 0) {
        return ExtractError::io(last_error());
    }
    if (const auto ec = file.close()) {
        return ExtractError::io(ec);
    }
    return {};
}

// The order in which workers take entries: largest first, so that a big file starts at once
// instead of holding up the end of the extraction. In index order when not run in parallel.
std::vector<std::size_t> work_order(const ExtractJob& job) {
    std::vector<std::size_t> order(job.entry_count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (job.parallel) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return job.archive.entry(a).uncompressed_size > job.archive.entry(b).uncompressed_size;
        });
    }
    return order;
}

// Runs `run(count, buffer)` for tasks that together take every entry of the job: many small
// tasks on the TBB pool (one entry each, so a big file never holds others back), or a single
// one on this thread. Each worker thread keeps one write buffer for all of its tasks.
template <class Run>
void run_tasks(const ExtractJob& job, const Run& run) {
    if (!job.parallel) {
        std::vector<std::byte> buffer(kWriteBufferSize);
        run(job.entry_count, std::span<std::byte>(buffer));
        return;
    }
    tbb::enumerable_thread_specific<std::vector<std::byte>> buffers(
        [] { return std::vector<std::byte>(kWriteBufferSize); });
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, job.entry_count, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            run(range.size(), std::span<std::byte>(buffers.local()));
        },
        tbb::simple_partitioner());
}

Result<void> collect_failures(const std::vector<std::optional<ExtractError>>& failures) {
    std::string text;
    for (const auto& failure : failures) {
        if (failure) {
            text += fmt::format("- [{}]\n", failure->debug());
        }
    }
    if (text.empty()) {
        return {};
    }
    return LauncherError::MultipleErrors(std::move(text));
}

Result<void> extract_file(SharedFileReader file, std::filesystem::path target,
                          ProgressTracker tracker) {
    auto job = open_parallel_archive(std::move(file), std::move(target), true, std::move(tracker));
    if (!job) {
        return std::move(job).error();
    }
    TrackerProgress progress(job->tracker);
    return extract_all(*job, progress);
}

}  // namespace

std::string ExtractError::debug() const {
    if (const auto* zip = std::get_if<ZipError>(&error_)) {
        return fmt::format("UnzipError({})", zip->debug());
    }
    return fmt::format("IoError({})", std::get<ComponentError>(error_).debug);
}

std::error_code FolderCache::ensure(const std::filesystem::path& folder) {
    const std::string key = folder.native();
    {
        const std::lock_guard lock(mutex_);
        if (known_.contains(key)) {
            return {};
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!ec) {
        const std::lock_guard lock(mutex_);
        known_.insert(key);
    }
    return ec;
}

Result<ExtractJob> open_parallel_archive(SharedFileReader file, std::filesystem::path target,
                                         bool parallel, ProgressTracker tracker) {
    file.seek(SeekFrom::Start, 0);
    auto archive = ZipArchive::open(std::move(file));
    if (!archive) {
        return archive.error().to_launcher_error();
    }
    const std::size_t count = archive->size();
    return ExtractJob{std::move(archive).value(), std::move(target), parallel, std::move(tracker),
                      count};
}

Result<void, ExtractError> extract_entry(const ZipArchive& archive, std::size_t index,
                                         const std::filesystem::path& target,
                                         ExtractProgress& progress, std::size_t entry_count,
                                         EntryWorker& worker) {
    auto reader = archive.open_entry(index);
    if (!reader) {
        return ExtractError::unzip(std::move(reader).error());
    }
    const std::string& name = reader->entry().name;
    const auto relative = safe_relative_path(name);
    if (!relative) {
        return unsafe_path();
    }
    if (name.ends_with('/') || name.ends_with('\\')) {
        return {};
    }
    if (relative->empty()) {
        return unsafe_path();  // a file in place of the target folder itself
    }
    progress.entry_started(name);
    const std::filesystem::path path = target / *relative;
    std::error_code ec;
    if (name.starts_with(kKeptPrefix) && std::filesystem::exists(path, ec)) {
        return {};
    }
    if (const auto failed = worker.folders.ensure(path.parent_path())) {
        return ExtractError::io(failed);
    }
    if (auto written = write_entry(*reader, path, worker.buffer); !written) {
        return written;
    }
    ++worker.finished;
    progress.entry_progress(static_cast<float>(worker.finished) / static_cast<float>(entry_count));
    progress.entry_finished(name);
    return {};
}

Result<void> extract_all(const ExtractJob& job, ExtractProgress& progress) {
    progress.set_total(job.entry_count);
    const std::vector<std::size_t> order = work_order(job);
    std::vector<std::optional<ExtractError>> failures(job.entry_count);
    FolderCache folders;
    // Each range says how many entries its task takes; the task claims them from `next`, so
    // workers always pick up the largest entry that nobody has started yet.
    std::atomic<std::size_t> next{0};
    const auto run = [&](std::size_t count, std::span<std::byte> buffer) {
        EntryWorker worker{folders, buffer};
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t index = order[next.fetch_add(1, std::memory_order_relaxed)];
            auto done =
                extract_entry(job.archive, index, job.target, progress, job.entry_count, worker);
            if (!done) {
                failures[index] = std::move(done).error();
            }
        }
    };
    run_tasks(job, run);
    return collect_failures(failures);
}

Result<void> unzip_archive(const Profile& profile, std::string_view remote,
                           ProgressTracker tracker) {
    std::filesystem::path target = game_client_dir(profile.name);
    VLOG_INFO(kLogTarget, "Unzipping to {}", (target / "Velmora.exe").string());
    if (!is_package_version(remote)) {
        return LauncherError::IOError(
            ComponentError::from_os(std::make_error_code(std::errc::invalid_argument)));
    }
    const std::filesystem::path archive_path =
        ensure_download_dir() / (std::string(remote) + ".zip");
    auto file = SharedFileReader::open(archive_path);
    if (!file) {
        return LauncherError::IOError(file.error());
    }
    if (auto extracted = extract_file(std::move(file).value(), std::move(target), tracker);
        !extracted) {
        return extracted;
    }
    VLOG_DEBUG(kLogTarget, "Extracted files, deleting zip archive.");
    std::error_code ec;
    std::filesystem::remove(archive_path, ec);
    if (ec) {
        return LauncherError::IOError(ec);
    }
    return {};
}

Result<void> run_unzip_blocking(const Profile& profile, std::string_view remote,
                                ProgressTracker tracker) {
    return unzip_archive(profile, remote, std::move(tracker));
}

}  // namespace velmora::unzip
