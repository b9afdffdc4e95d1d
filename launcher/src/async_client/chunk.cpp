#include "async_client/chunk.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "base/file_io.hpp"
#include "base/logger.hpp"
#include "base/result.hpp"
#include "util/removal.hpp"
#include "util/siphash.hpp"

namespace velmora {

namespace {

constexpr std::string_view kLogTarget = "Velmora::async_client::chunk";
constexpr std::uint8_t kChunkCount = 6;
// Closes the files side by side, each on a thread of its own, without waiting for them.
void close_in_background(std::vector<File> files) {
    for (auto& file : files) {
        std::thread([held = std::move(file)]() mutable { File closing(std::move(held)); }).detach();
    }
}

}  // namespace

std::string Chunk::debug() const {
    return fmt::format(
        "Chunk {{ low: {}, high: {}, pos: {}, range_size: {}, bytes: {}, local_size: {}, "
        "save_path: {} }}",
        low, high, pos, range_size, debug_quoted(bytes), local_size,
        debug_quoted(save_path.string()));
}

std::string chunk_name(const Url& url) {
    std::string text = url.scheme + "://" + url.host.value_or("") + url.path;
    text += '\xFF';
    return fmt::format("{:x}", siphash13(text));
}

ChunkIter::ChunkIter(std::uint64_t length, std::string name, DownloadFolder folder)
    : end_(length - 1),
      chunk_size_(length / kChunkCount),
      name_(std::move(name)),
      folder_(std::move(folder)),
      // Six ranges need at least one byte each plus a last range of two or more; anything
      // smaller is fetched as one range so that the package can still match its hash.
      count_(length > kChunkCount ? kChunkCount : 1) {}

Result<std::optional<Chunk>> ChunkIter::next_chunk(File& file) {
    if (index_ > count_) {
        return std::optional<Chunk>();
    }
    const std::uint64_t old = cursor_;
    const bool last = index_ == count_;
    cursor_ = last ? end_ : old + std::min(chunk_size_, end_ - old + 1);
    Chunk chunk;
    chunk.pos = index_;
    chunk.low = old;
    chunk.high = last ? cursor_ + 1 : cursor_ - 1;
    chunk.range_size = last ? cursor_ - old + 1 : cursor_ - old;
    const std::string name = fmt::format("{}-{}", name_, index_);
    chunk.save_path = folder_.path / name;
    const std::string aside = name + ".bak";
    if (const auto error = folder_.held->open_to_append(name, aside, file)) {
        return LauncherError::IOError(error);
    }
    if (const auto error = file.length(chunk.local_size)) {
        return LauncherError::IOError(error);
    }
    // A chunk file that was there already (a new one is empty).
    if (chunk.local_size > 0) {
        VLOG_DEBUG(
            kLogTarget, "local_size: {} delta: {} pre_low: {}, low: {} chunk_size: {} high: {}",
            chunk.local_size, old + chunk.local_size, old, cursor_, chunk.range_size, chunk.high);
        if (old + chunk.local_size <= cursor_) {
            chunk.low = old + chunk.local_size;
        }
        if (chunk.local_size > chunk.range_size) {
            if (const auto error = folder_.held->replace_file(name, aside, file)) {
                return LauncherError::IOError(error);
            }
            chunk.local_size = 0;
            chunk.low = old;
        }
    }
    chunk.bytes = fmt::format("bytes={}-{}", chunk.low, chunk.high);
    VLOG_DEBUG(kLogTarget, "--pos{} {}  {} {}", index_, chunk.low, cursor_, end_);
    ++index_;
    return std::optional<Chunk>(std::move(chunk));
}

Result<ChunkFiles> ChunkIter::collect() {
    ChunkFiles all;
    for (;;) {
        File file;
        auto chunk = next_chunk(file);
        VELMORA_TRY(chunk);
        if (!*chunk) {
            return all;
        }
        all.chunks.push_back(std::move(**chunk));
        all.files.push_back(std::move(file));
    }
}

ChunkVec::ChunkVec(std::vector<Chunk> chunks) : shared_(std::make_shared<Shared>()) {
    std::sort(chunks.begin(), chunks.end(),
              [](const Chunk& a, const Chunk& b) { return a.pos < b.pos; });
    shared_->chunks = std::move(chunks);
}

std::string ChunkVec::debug() const {
    return with_chunks([](const std::vector<Chunk>& chunks) {
        std::string list;
        for (const auto& chunk : chunks) {
            list += list.empty() ? "" : ", ";
            list += chunk.debug();
        }
        return fmt::format("ChunkVec {{ chunks: [{}] }}", list);
    });
}

Result<void> remove_chunk_files(const ChunkVec& chunks) {
    return chunks.with_chunks([](const std::vector<Chunk>& list) -> Result<void> {
        // Freeing a large file's blocks takes a while. While a file is open, its removal only
        // drops the name; the blocks go at the last close. Those closes run side by side after
        // the download has answered: the files are gone by then, only their space comes back
        // a moment later.
        std::vector<File> held;
        for (const auto& chunk : list) {
            if (auto file = open_file(chunk.save_path, File::Mode::Read)) {
                held.push_back(std::move(file).value());
            }
        }
        for (const auto& chunk : list) {
            VELMORA_TRY(remove_file_in_install_base(chunk.save_path));
        }
        close_in_background(std::move(held));
        return {};
    });
}

}  // namespace velmora
