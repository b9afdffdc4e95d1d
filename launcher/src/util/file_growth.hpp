#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace velmora {

// Lets one thread read a file that another thread is still writing: the writer tells how far
// the file is complete, and the reader waits for it before reading further.
class FileGrowth {
public:
    // The writer: the first `length` bytes are written.
    void grown_to(std::uint64_t length);
    // The writer: nothing more will be written, whether the writing succeeded or not.
    void done();
    // The reader: waits until more than `known` bytes are written and gives their count, or
    // gives nothing once the writer is done.
    std::optional<std::uint64_t> wait_beyond(std::uint64_t known) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::uint64_t length_ = 0;
    bool done_ = false;
};

// Marks the growth done when it leaves scope, so that a reader never waits for a writer that
// has stopped early.
class FileGrowthDone {
public:
    explicit FileGrowthDone(FileGrowth& growth) : growth_(growth) {}
    FileGrowthDone(const FileGrowthDone&) = delete;
    FileGrowthDone& operator=(const FileGrowthDone&) = delete;
    ~FileGrowthDone() { growth_.done(); }

private:
    FileGrowth& growth_;
};

}  // namespace velmora
