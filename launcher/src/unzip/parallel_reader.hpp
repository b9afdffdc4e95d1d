#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "base/error.hpp"
#include "base/result.hpp"
#include "unzip/shared_file_reader.hpp"
#include "unzip/zip_error.hpp"
#include "unzip/zip_reader.hpp"
#include "util/progress.hpp"

namespace velmora::unzip {

// How an extraction reports its entries. Called from any worker thread at once.
class ExtractProgress {
public:
    virtual ~ExtractProgress() = default;
    virtual void set_total(std::uint64_t count) = 0;
    virtual void entry_started(std::string_view name) = 0;
    virtual void entry_finished(std::string_view name) = 0;
    virtual void entry_progress(float fraction) = 0;
};

// The launcher's progress: the tracker's length is the entry count and every written file
// advances its position by one.
class TrackerProgress final : public ExtractProgress {
public:
    explicit TrackerProgress(ProgressTracker tracker) : tracker_(std::move(tracker)) {}
    void set_total(std::uint64_t count) override { tracker_.set_length(count); }
    void entry_started(std::string_view) override {}
    void entry_finished(std::string_view) override {}
    void entry_progress(float) override { tracker_.inc(1); }

private:
    ProgressTracker tracker_;
};

// The failure of one entry: the ZIP reader's error, or a file error, with the entry's name.
class ExtractError {
public:
    enum class Kind : std::uint8_t { UnzipError, IoError };

    static ExtractError unzip(ZipError error) { return ExtractError(std::move(error)); }
    static ExtractError io(ComponentError error) { return ExtractError(std::move(error)); }
    static ExtractError io(std::error_code code) { return io(ComponentError::from_os(code)); }

    // The same error, told of the entry named `entry` in the archive.
    ExtractError named(std::string entry) && {
        entry_ = std::move(entry);
        return std::move(*this);
    }

    Kind kind() const { return error_.index() == 0 ? Kind::UnzipError : Kind::IoError; }
    // "UnzipError("<entry>": <reader error>)" or "IoError("<entry>": <file error>)", the
    // errors in their debug form.
    std::string debug() const;

private:
    explicit ExtractError(std::variant<ZipError, ComponentError> error)
        : error_(std::move(error)) {}

    std::variant<ZipError, ComponentError> error_;
    std::string entry_;
};

// An archive whose central directory has been read, ready to be extracted into `target`.
struct ExtractJob {
    ZipArchive archive;
    std::filesystem::path target;
    bool parallel = true;  // false: one entry after another, in index order, on this thread
    ProgressTracker tracker;
    std::size_t entry_count = 0;
    // The entries (by name) that are not written when their file exists already; none if empty.
    std::function<bool(std::string_view name)> keep_existing;
};

// One worker's share of an extraction: its own write buffer and its own count of finished
// entries.
struct EntryWorker {
    std::span<std::byte> buffer;
    bool spread_writes = false;  // a big entry's blocks may be written by other workers
    std::uint64_t finished = 0;
};

// Reads the central directory through `file`; ArchiveError when it is not a readable ZIP.
Result<ExtractJob> open_parallel_archive(SharedFileReader file, std::filesystem::path target,
                                         bool parallel, ProgressTracker tracker);

// Extracts entry `index` of the job below its target. Folder entries write nothing, and so does
// an entry to keep whose file exists already; neither counts as progress.
Result<void, ExtractError> extract_entry(const ExtractJob& job, std::size_t index,
                                         ExtractProgress& progress, EntryWorker& worker);

// Extracts every entry of the job, each one attempted whatever happens to the others. The
// failures become one MultipleErrors text, a "- [<error>]" line per failed entry in index order.
Result<void> extract_all(const ExtractJob& job, ExtractProgress& progress);

}  // namespace velmora::unzip
