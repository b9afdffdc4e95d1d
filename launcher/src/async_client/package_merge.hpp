#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "async_client/chunk.hpp"
#include "base/result.hpp"
#include "util/file_growth.hpp"
#include "util/folders.hpp"
#include "util/progress.hpp"

namespace velmora {

// The package file of one download attempt, joined while its chunks arrive. Each chunk has its
// place in the package: the sum of the earlier chunks' range sizes. A thread of the join's own
// copies each chunk file's bytes there, first those that the file held before the attempt and
// then each piece as soon as it has been appended, and forces the package to disk every few
// dozen megabytes, so that once the last piece has arrived the package is whole and nearly all
// of it on the disk. The receiving thread only tells how far each chunk file has grown.
class PackageJoin {
public:
    // Creates the package `name` in `folder` as a new file of its own, whatever stood at its
    // name, and starts copying the bytes that the chunk files already hold (each chunk's
    // `local_size`), reading each chunk file only when it is a file of the folder's own.
    // `chunks` are those of one download in order, numbered from 1, their files in `folder`.
    // IOError when the package cannot be created.
    static Result<PackageJoin> begin(const std::vector<Chunk>& chunks, const DownloadFolder& folder,
                                     const std::string& name);

    PackageJoin(PackageJoin&&) noexcept;
    PackageJoin& operator=(PackageJoin&&) noexcept;
    // Stops the copying thread, if merge_chunks or abandon has not.
    ~PackageJoin();

    const std::filesystem::path& path() const;
    // Opens the package for reading, through the download folder.
    Result<File> read_package() const;

    // Tells that the chunk file of `chunk` now holds `length` bytes.
    void chunk_grown(const Chunk& chunk, std::uint64_t length);

    // The attempt failed: stops the copying and removes the package, which is then of no use.
    void abandon();

private:
    friend Result<void> merge_chunks(const ChunkVec& chunks, PackageJoin& join, FileGrowth* growth);

    struct State;
    explicit PackageJoin(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

// Completes the join once every chunk is complete on disk: waits until every chunk file's bytes
// are in the package, tells `growth` the package's length and forces the package to disk. A
// chunk file that cannot be opened or read, or a failed write or force, gives IOError; the
// package then keeps what was written.
Result<void> merge_chunks(const ChunkVec& chunks, PackageJoin& join, FileGrowth* growth = nullptr);

// The merge-and-check step of a download whose chunks are all complete on disk: completes the
// join and checks the package's hash against `expected`. On a match the tracker is finished
// and the chunk files removed; a mismatch gives SHA256MisMatch(expected) and removes the package
// and its chunk files.
Result<ChunkVec> merge_and_check(ChunkVec chunks, PackageJoin join, std::string_view expected,
                                 ProgressTracker tracker);

}  // namespace velmora
