#include "async_client/package_merge.hpp"

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/file_io.hpp"
#include "base/logger.hpp"
#include "util/file_hash.hpp"

namespace velmora {

namespace {

constexpr std::string_view kLogTarget = "Velmora::async_client::chunk";
constexpr std::size_t kMergeBufferSize = 32'768;
// The package is forced to disk each time this many bytes have been copied into it. That keeps
// the disk's work spread over the transfer: a disk that caches writes (or a virtual disk whose
// host does) would otherwise take all of it at the first force, after the last piece.
constexpr std::uint64_t kForceStep = 64 << 20;

}  // namespace

struct PackageJoin::State {
    // One chunk's file and place; only the copying thread touches `source` and `copied`.
    struct Part {
        std::string file;
        std::uint64_t place = 0;
        std::uint64_t copied = 0;
        std::optional<File> source;
    };

    DownloadFolder folder;
    std::string name;
    std::filesystem::path path;
    File package;
    std::uint64_t length = 0;
    std::vector<Part> parts;  // by chunk number - 1

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint64_t> grown;  // each chunk file's length, as told
    bool closing = false;              // nothing more will grow: copy the rest and end
    bool stopping = false;             // end now
    std::error_code failure;           // the copying's first failure, read once it has ended
    std::uint64_t unforced = 0;        // bytes copied since the package was last forced
    std::thread copier;

    bool has_new() const {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (grown[i] > parts[i].copied) {
                return true;
            }
        }
        return false;
    }

    // Copies what each chunk file has gained, in chunk order, until told to end; then lets the
    // chunk files go, so that removing them later is not held up by this thread's handles.
    void run() {
        copy_until_ended();
        for (auto& part : parts) {
            part.source.reset();
        }
    }

    void copy_until_ended() {
        for (;;) {
            std::vector<std::uint64_t> targets;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || closing || has_new(); });
                if (stopping || !has_new()) {
                    return;
                }
                targets = grown;
            }
            if (const auto error = copy_round(targets)) {
                failure = error;
                return;
            }
        }
    }

    // Copies each part up to its target, then forces the package once enough has come in.
    std::error_code copy_round(const std::vector<std::uint64_t>& targets) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (targets[i] > parts[i].copied) {
                const std::uint64_t before = parts[i].copied;
                if (const auto error = copy(parts[i], targets[i])) {
                    return error;
                }
                unforced += parts[i].copied - before;
            }
        }
        if (unforced < kForceStep) {
            return {};
        }
        unforced = 0;
        return package.sync();
    }

    // Copies the part's bytes up to `end`. Bytes missing from a file that has shrunk are left
    // out, and the hash check fails on them.
    std::error_code copy(Part& part, std::uint64_t end) {
        if (!part.source) {
            File opened;
            if (const auto error = folder.held->open_own_file(part.file, opened)) {
                return error;
            }
            part.source.emplace(std::move(opened));
        }
        std::uint64_t copied = 0;
        const auto error = package.copy_from(*part.source, part.copied, part.place + part.copied,
                                             end - part.copied, kMergeBufferSize, copied);
        part.copied = error ? part.copied + copied : end;
        return error;
    }

    // Ends the copying thread: after copying the rest, or at once when `stop`.
    void end(bool stop) {
        if (!copier.joinable()) {
            return;
        }
        {
            const std::lock_guard lock(mutex);
            (stop ? stopping : closing) = true;
        }
        changed.notify_one();
        copier.join();
    }
};

PackageJoin::PackageJoin(std::unique_ptr<State> state) : state_(std::move(state)) {}
PackageJoin::PackageJoin(PackageJoin&&) noexcept = default;
PackageJoin& PackageJoin::operator=(PackageJoin&&) noexcept = default;

PackageJoin::~PackageJoin() {
    if (state_) {
        state_->end(true);
    }
}

Result<PackageJoin> PackageJoin::begin(const std::vector<Chunk>& chunks,
                                       const DownloadFolder& folder, const std::string& name) {
    auto state = std::make_unique<State>();
    if (const auto error = folder.held->replace_file(name, name + ".bak", state->package)) {
        return LauncherError::IOError(error);
    }
    state->folder = folder;
    state->name = name;
    state->path = folder.path / name;
    for (const auto& chunk : chunks) {
        auto& part = state->parts.emplace_back();
        part.file = chunk.save_path.filename().string();
        part.place = state->length;
        state->grown.push_back(chunk.local_size);
        state->length += chunk.range_size;
    }
    state->package.reserve(state->length);
    state->copier = std::thread([s = state.get()] { s->run(); });
    return PackageJoin(std::move(state));
}

const std::filesystem::path& PackageJoin::path() const {
    return state_->path;
}

Result<File> PackageJoin::read_package() const {
    File file;
    if (const auto error = state_->folder.held->open_own_file(state_->name, file)) {
        return LauncherError::IOError(error);
    }
    return file;
}

void PackageJoin::chunk_grown(const Chunk& chunk, std::uint64_t length) {
    {
        const std::lock_guard lock(state_->mutex);
        state_->grown.at(chunk.pos - 1) = length;
    }
    state_->changed.notify_one();
}

void PackageJoin::abandon() {
    state_->end(true);
    state_->package = File();
    if (const auto error = state_->folder.held->remove_file(state_->name)) {
        VLOG_DEBUG(kLogTarget, "the unfinished package stays: {}",
                   ComponentError::from_os(state_->path, error).display);
    }
}

Result<void> merge_chunks(const ChunkVec& chunks, PackageJoin& join, FileGrowth* growth) {
    PackageJoin::State& s = *join.state_;
    return chunks.with_chunks([&](const std::vector<Chunk>& list) -> Result<void> {
        for (const auto& chunk : list) {
            VLOG_DEBUG(kLogTarget, "the chunk {}", chunk.debug());
        }
        s.end(false);
        if (s.failure) {
            return LauncherError::IOError(s.failure);
        }
        if (growth) {
            growth->grown_to(s.length);
        }
        if (const auto error = s.package.sync()) {
            return LauncherError::IOError(error);
        }
        return {};
    });
}

Result<ChunkVec> merge_and_check(ChunkVec chunks, PackageJoin join, std::string_view expected,
                                 ProgressTracker tracker) {
    // The hash reads the package from the page cache while the merge forces it to disk.
    auto package = join.read_package();
    VELMORA_TRY(package);
    FileGrowth growth;
    auto hashing = std::async(std::launch::async,
                              [&] { return verify_file_hash(*package, expected, &growth); });
    auto merged = [&] {
        const FileGrowthDone done(growth);
        return merge_chunks(chunks, join, &growth);
    }();
    auto matches = hashing.get();
    VELMORA_TRY(merged);
    VELMORA_TRY(matches);
    if (!*matches) {
        // Joined again, the same chunk files would fail the same way on every later download:
        // they go with the package, and the next download fetches every chunk afresh.
        join.abandon();
        if (auto removed = remove_chunk_files(chunks); !removed) {
            VLOG_WARN(kLogTarget, "the chunk files of a package that failed its hash stay: {}",
                      removed.error().display());
        }
        return LauncherError::SHA256MisMatch(std::string(expected));
    }
    tracker.finish();
    VELMORA_TRY(remove_chunk_files(chunks));
    return chunks;
}

}  // namespace velmora
