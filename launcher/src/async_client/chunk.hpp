#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.hpp"
#include "base/result.hpp"
#include "util/folders.hpp"
#include "util/url.hpp"

namespace velmora {

// One byte range of a package download and the file that holds it.
struct Chunk {
    std::uint64_t low = 0;   // first byte to request: past the bytes already on disk
    std::uint64_t high = 0;  // last byte as sent; the package length for the last chunk
    std::uint8_t pos = 0;    // chunk number from 1
    std::uint64_t range_size = 0;
    std::string bytes;             // the Range header value
    std::uint64_t local_size = 0;  // chunk file length when the chunk was made
    std::filesystem::path save_path;

    bool complete_on_disk() const { return local_size == range_size; }
    // "Chunk { low: 0, high: 1, ... }" with quoted text and path values.
    std::string debug() const;
};

// The name shared by a URL's chunk files: SipHash-1-3 (zero key) of scheme://host/path and a
// 0xFF byte, in lower-case hex. Query, fragment, port and user info do not count.
std::string chunk_name(const Url& url);

// The chunks of a download in order, each with its chunk file open to go on appending to it:
// `files[i]` is that of `chunks[i]`.
struct ChunkFiles {
    std::vector<Chunk> chunks;
    std::vector<File> files;
};

// Produces the chunks of one package: six ranges of length / 6 bytes, the last one taking
// the rest; a package of up to six bytes is one range. Each chunk resumes after the bytes
// its file already holds, when that is a file of the download folder's own; anything else at
// its name (a link, a FIFO, a file that has other names) is replaced by a new empty file,
// never opened, and so is a file longer than its range.
class ChunkIter {
public:
    ChunkIter(std::uint64_t length, std::string name, DownloadFolder folder);

    // The next chunk, none after the last, with its file opened into `file`; IOError when a
    // chunk file cannot be opened, measured or replaced.
    Result<std::optional<Chunk>> next_chunk(File& file);
    // All remaining chunks in order, with their files.
    Result<ChunkFiles> collect();

private:
    std::uint64_t cursor_ = 0;
    std::uint64_t end_;
    std::uint64_t chunk_size_;
    std::string name_;
    DownloadFolder folder_;
    std::uint8_t index_ = 1;
    std::uint8_t count_;
};

// The chunk list of one download, sorted by pos, shared and behind one lock.
class ChunkVec {
public:
    explicit ChunkVec(std::vector<Chunk> chunks);

    // Runs `body` on the list while holding its lock.
    template <class Body>
    auto with_chunks(Body&& body) const {
        const std::lock_guard lock(shared_->mutex);
        return body(static_cast<const std::vector<Chunk>&>(shared_->chunks));
    }
    // "ChunkVec { chunks: [Chunk { ... }, ...] }".
    std::string debug() const;

private:
    struct Shared {
        std::mutex mutex;
        std::vector<Chunk> chunks;
    };
    std::shared_ptr<Shared> shared_;
};

// Deletes the chunk files that exist; the first failed deletion gives IOError.
Result<void> remove_chunk_files(const ChunkVec& chunks);

}  // namespace velmora
