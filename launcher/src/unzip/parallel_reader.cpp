#include "unzip/parallel_reader.hpp"

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/logger.hpp"
#include "base/result.hpp"
#include "platform/link_safe_files.hpp"
#include "unzip/safe_path.hpp"
#include "util/folders.hpp"
#include "util/package_name.hpp"
#include "util/removal.hpp"

namespace velmora::unzip {

namespace {

constexpr const char* kLogTarget = "Velmora::util";
// Files below this folder belong to the web view, which may hold them open while it runs.
constexpr std::string_view kKeptPrefix = "Velmora_Data/Plugins/x86_64/VuplexWebViewChromium";
// Decoded data is gathered into blocks of this size before each write.
constexpr std::size_t kWriteBufferSize = 1024 * 1024;
// Entries of at least this size are written in kSpreadBlocks blocks of a quarter of the buffer
// each, which other workers write while the entry's worker decodes.
constexpr std::uint64_t kSpreadSize = 8 * 1024 * 1024;
constexpr std::size_t kSpreadBlocks = 4;

ExtractError unsafe_path() {
    return ExtractError::io(
        {"path can not extract", R"(Custom { kind: Unsupported, error: "path can not extract" })"});
}

// A link on the way to the target, or in its place, could lead the write outside the game
// folder: the entry is refused like a name that climbs out of it.
ExtractError file_error(std::error_code code) {
    return code == std::errc::too_many_symbolic_link_levels ? unsafe_path()
                                                            : ExtractError::io(code);
}

// Opens the target empty; when that fails and a file is in the way (a library or program that
// is in use), moves it aside to "<name>.bak" and opens the target anew. A folder in the way is
// never moved: the entry fails.
Result<platform::WriteFile, ExtractError> create_target(const platform::LinkSafeFolder& folder,
                                                        const std::string& name) {
    platform::WriteFile file;
    const std::error_code failed = folder.open_empty_file(name, file);
    if (!failed) {
        return file;
    }
    if (failed == std::errc::too_many_symbolic_link_levels) {
        return unsafe_path();
    }
    platform::EntryKind there = platform::EntryKind::None;
    if (const auto looked = folder.kind(name, there)) {
        return ExtractError::io(looked);
    }
    if (there == platform::EntryKind::None || there == platform::EntryKind::Folder) {
        return ExtractError::io(failed);
    }
    if (const auto moved = folder.rename(name, name + ".bak")) {
        return ExtractError::io(moved);
    }
    if (const auto again = folder.open_empty_file(name, file)) {
        return file_error(again);
    }
    return file;
}

// Fills `buffer` from the reader as far as the data goes; fewer bytes than its size only at
// the end of the entry.
Result<std::size_t, ZipError> fill(ZipEntryReader& reader, std::span<std::byte> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const auto count = reader.read(buffer.subspan(filled));
        VELMORA_TRY(count);
        if (*count == 0) {
            break;
        }
        filled += *count;
    }
    return filled;
}

// A reader error here surfaces while copying, so it is a file error that carries the reader's
// texts (a damaged entry's checksum, for one).
ExtractError read_failure(const ZipError& error) {
    return ExtractError::io({error.display(), error.debug()});
}

// Copies the entry into the file one buffer after the other.
Result<void, ExtractError> copy_in_turn(ZipEntryReader& reader, const platform::WriteFile& file,
                                        std::span<std::byte> buffer) {
    for (std::uint64_t offset = 0;;) {
        const auto filled = fill(reader, buffer);
        if (!filled) {
            return read_failure(filled.error());
        }
        if (const auto ec = file.write_at(offset, buffer.first(*filled))) {
            return ExtractError::io(ec);
        }
        offset += *filled;
        if (*filled < buffer.size()) {
            return {};
        }
    }
}

// One block of a big entry on its way to the file. Whoever takes it first checksums and writes
// it: a worker with nothing else to do, or the decoding worker when it needs the block back.
class BlockWrite {
public:
    void start(std::span<const std::byte> data, std::uint64_t offset) {
        data_ = data;
        offset_ = offset;
        state_.store(State::Queued, std::memory_order_release);
    }
    // Writes the block unless it is written already or being written.
    void run(const platform::WriteFile& file) {
        State queued = State::Queued;
        if (!state_.compare_exchange_strong(queued, State::Taken, std::memory_order_acquire)) {
            return;
        }
        crc_ = static_cast<std::uint32_t>(
            crc32_z(0, reinterpret_cast<const Bytef*>(data_.data()), data_.size()));
        error_ = file.write_at(offset_, data_);
        state_.store(State::Free, std::memory_order_release);
        state_.notify_all();
    }
    // Returns once the block is in the file, writing it here if nobody has begun. Adds the
    // block's CRC-32 to `crc`, the CRC-32 of the data before it; the write's error, if any.
    std::error_code finish(const platform::WriteFile& file, std::uint32_t& crc) {
        run(file);
        state_.wait(State::Taken, std::memory_order_acquire);
        crc = static_cast<std::uint32_t>(
            crc32_combine(crc, crc_, static_cast<z_off_t>(data_.size())));
        return error_;
    }

private:
    enum class State : std::uint8_t { Free, Queued, Taken };

    std::atomic<State> state_{State::Free};
    std::span<const std::byte> data_;
    std::uint64_t offset_ = 0;
    std::uint32_t crc_ = 0;
    std::error_code error_;
};

// Copies a big entry: the buffer is cut into blocks that other workers checksum and write while
// this one decodes the next, so that the biggest entries, which decide when the extraction
// ends, cost their worker little but the decoding.
Result<void, ExtractError> copy_spread(ZipEntryReader& reader, const platform::WriteFile& file,
                                       std::span<std::byte> buffer) {
    reader.defer_crc();
    std::array<BlockWrite, kSpreadBlocks> blocks;
    const std::size_t block_size = buffer.size() / kSpreadBlocks;
    std::uint64_t started = 0;
    std::uint64_t finished = 0;
    std::uint32_t crc = 0;
    const auto finish_oldest = [&] { return blocks[finished++ % kSpreadBlocks].finish(file, crc); };
    Result<void, ExtractError> outcome;
    tbb::task_group writers;
    // Waiting here must not start another entry on this thread.
    tbb::this_task_arena::isolate([&] {
        for (std::uint64_t offset = 0;;) {
            if (started - finished == kSpreadBlocks) {
                if (const auto ec = finish_oldest()) {
                    outcome = ExtractError::io(ec);
                    break;
                }
            }
            const auto space = buffer.subspan((started % kSpreadBlocks) * block_size, block_size);
            const auto filled = fill(reader, space);
            if (!filled) {
                outcome = read_failure(filled.error());
                break;
            }
            BlockWrite& block = blocks[started++ % kSpreadBlocks];
            block.start(space.first(*filled), offset);
            writers.run([&block, &file] { block.run(file); });
            offset += *filled;
            if (*filled < block_size) {
                break;
            }
        }
        while (finished < started) {
            if (const auto ec = finish_oldest(); ec && outcome) {
                outcome = ExtractError::io(ec);
            }
        }
        writers.wait();
    });
    if (const auto checked = reader.check_crc(crc); outcome && !checked) {
        return read_failure(checked.error());
    }
    return outcome;
}

bool is_executable(const ZipEntry& entry) {
    const auto mode = entry.unix_mode();
    return mode && (*mode & 0111) != 0;
}

Result<void, ExtractError> write_entry(ZipEntryReader& reader,
                                       const platform::LinkSafeFolder& folder,
                                       const std::string& name, const EntryWorker& worker) {
    auto file = create_target(folder, name);
    VELMORA_TRY(file);
    if (is_executable(reader.entry())) {
        if (const auto ec = file->make_executable()) {
            return ExtractError::io(ec);
        }
    }
    if (worker.spread_writes && reader.entry().uncompressed_size >= kSpreadSize) {
        VELMORA_TRY(copy_spread(reader, *file, worker.buffer));
    } else {
        VELMORA_TRY(copy_in_turn(reader, *file, worker.buffer));
    }
    if (const auto ec = file->close()) {
        return ExtractError::io(ec);
    }
    return {};
}

// Sets of entries, each set named by one of its members.
class EntrySets {
public:
    explicit EntrySets(std::size_t count) : parent_(count) {
        for (std::size_t i = 0; i < count; ++i) {
            parent_[i] = i;
        }
    }
    std::size_t find(std::size_t i) {
        while (parent_[i] != i) {
            i = parent_[i] = parent_[parent_[i]];
        }
        return i;
    }
    void join(std::size_t a, std::size_t b) { parent_[find(a)] = find(b); }

private:
    std::vector<std::size_t> parent_;
};

// Joins every file entry with those that write the same file and with those that write a file
// below it or a folder above it: how each of them ends depends on which one runs first.
void join_related_files(const ExtractJob& job, EntrySets& sets) {
    const bool ignore_case = platform::file_names_ignore_case();
    std::unordered_map<std::string, std::size_t> file_of;
    for (std::size_t index = 0; index < job.entry_count; ++index) {
        const std::string& name = job.archive.entry(index).name;
        const auto relative = safe_relative_path(name);
        if (!relative || relative->empty() || name.ends_with('/') || name.ends_with('\\')) {
            continue;  // refused at once, or a folder entry: neither touches the file system
        }
        const auto [at, added] = file_of.try_emplace(target_key(*relative, ignore_case), index);
        if (!added) {
            sets.join(index, at->second);
        }
    }
    for (const auto& [key, index] : file_of) {
        for (std::size_t slash = key.find('/'); slash != std::string::npos;
             slash = key.find('/', slash + 1)) {
            if (const auto above = file_of.find(key.substr(0, slash)); above != file_of.end()) {
                sets.join(index, above->second);
            }
        }
    }
}

// The entries in the order that workers take them, in groups that one worker writes one entry
// after the other in index order: entries that write the same file (so the last one wins, as
// with other tools), and a file together with the entries below a folder of its name (so the
// same archive always ends the same way). The groups with the most data go first, so that a big
// file starts at once instead of holding up the end of the extraction. Not run in parallel,
// every entry is a group of its own, in index order.
std::vector<std::vector<std::size_t>> work_groups(const ExtractJob& job) {
    std::vector<std::vector<std::size_t>> groups;
    if (!job.parallel) {
        for (std::size_t index = 0; index < job.entry_count; ++index) {
            groups.push_back({index});
        }
        return groups;
    }
    EntrySets sets(job.entry_count);
    join_related_files(job, sets);
    std::vector<std::size_t> group_of(job.entry_count, job.entry_count);
    for (std::size_t index = 0; index < job.entry_count; ++index) {
        std::size_t& group = group_of[sets.find(index)];
        if (group == job.entry_count) {
            group = groups.size();
            groups.emplace_back();
        }
        groups[group].push_back(index);
    }
    const auto data_of = [&](const std::vector<std::size_t>& group) {
        std::uint64_t total = 0;
        for (const std::size_t index : group) {
            total += job.archive.entry(index).uncompressed_size;
        }
        return total;
    };
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const auto& a, const auto& b) { return data_of(a) > data_of(b); });
    return groups;
}

// Runs `run(count, buffer)` for tasks that together take all `groups`: many small tasks on the
// TBB pool (one group each, so a big file never holds others back), or a single one on this
// thread. Each worker thread keeps one write buffer for all of its tasks.
template <class Run>
void run_tasks(const ExtractJob& job, std::size_t groups, const Run& run) {
    if (!job.parallel) {
        std::vector<std::byte> buffer(kWriteBufferSize);
        run(groups, std::span<std::byte>(buffer));
        return;
    }
    tbb::enumerable_thread_specific<std::vector<std::byte>> buffers(
        [] { return std::vector<std::byte>(kWriteBufferSize); });
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, groups, 1),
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
    VELMORA_TRY(job);
    TrackerProgress progress(job->tracker);
    return extract_all(*job, progress);
}

Result<void, ExtractError> extract_one(const ZipArchive& archive, std::size_t index,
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
    std::error_code ec;
    if (name.starts_with(kKeptPrefix) && std::filesystem::exists(target / *relative, ec)) {
        return {};
    }
    platform::LinkSafeFolder folder;
    if (const auto failed =
            platform::LinkSafeFolder::open_below(target, relative->parent_path(), folder)) {
        return file_error(failed);
    }
    if (auto written = write_entry(*reader, folder, relative->filename().string(), worker);
        !written) {
        return written;
    }
    ++worker.finished;
    progress.entry_progress(static_cast<float>(worker.finished) / static_cast<float>(entry_count));
    progress.entry_finished(name);
    return {};
}

}  // namespace

std::string ExtractError::debug() const {
    if (const auto* zip = std::get_if<ZipError>(&error_)) {
        return fmt::format("UnzipError({}: {})", debug_quoted(entry_), zip->debug());
    }
    return fmt::format("IoError({}: {})", debug_quoted(entry_),
                       std::get<ComponentError>(error_).debug);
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
    auto done = extract_one(archive, index, target, progress, entry_count, worker);
    if (!done && index < archive.size()) {
        return std::move(done).error().named(archive.entry(index).name);
    }
    return done;
}

Result<void> extract_all(const ExtractJob& job, ExtractProgress& progress) {
    progress.set_total(job.entry_count);
    const std::vector<std::vector<std::size_t>> groups = work_groups(job);
    std::vector<std::optional<ExtractError>> failures(job.entry_count);
    // Each range says how many groups its task takes; the task claims them from `next`, so
    // workers always pick up the largest group that nobody has started yet.
    std::atomic<std::size_t> next{0};
    const auto run = [&](std::size_t count, std::span<std::byte> buffer) {
        EntryWorker worker{buffer, job.parallel};
        for (std::size_t k = 0; k < count; ++k) {
            for (const std::size_t index : groups[next.fetch_add(1, std::memory_order_relaxed)]) {
                auto done = extract_entry(job.archive, index, job.target, progress, job.entry_count,
                                          worker);
                if (!done) {
                    failures[index] = std::move(done).error();
                }
            }
        }
    };
    run_tasks(job, groups.size(), run);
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
    return remove_file_in_install_base(archive_path);
}

Result<void> run_unzip_blocking(const Profile& profile, std::string_view remote,
                                ProgressTracker tracker) {
    return unzip_archive(profile, remote, std::move(tracker));
}

}  // namespace velmora::unzip
