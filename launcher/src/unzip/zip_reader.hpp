#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "unzip/shared_file_reader.hpp"
#include "unzip/zip_codec.hpp"
#include "unzip/zip_error.hpp"

namespace velmora::unzip {

// One entry of the central directory, with ZIP64 values already applied.
struct ZipEntry {
    static constexpr std::uint8_t kHostUnix = 3;

    // UTF-8: as stored with flag bit 11, else from a matching Unicode Path field, else as stored
    // when made on Unix and valid UTF-8, else decoded from code page 437.
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint8_t made_by_host = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t external_attributes = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;

    bool is_dir() const { return name.ends_with('/'); }
    bool encrypted() const { return (flags & 1U) != 0; }
    // The Unix mode bits, when the entry was made on Unix and records them.
    std::optional<std::uint32_t> unix_mode() const;
};

// The decoded data of one entry, pulled from the archive file in fixed-size blocks. At the end
// of the data the size and the CRC-32 are checked; a mismatch is an error instead of the end.
// An error is final: every later read returns it again.
class ZipEntryReader {
public:
    const ZipEntry& entry() const { return (*directory_)[index_]; }
    // The number of bytes written to `buffer`; 0 at the end of the checked data (or for an
    // empty buffer).
    Result<std::size_t, ZipError> read(std::span<std::byte> buffer);
    // Leaves the CRC-32 to the caller, who can compute it elsewhere: from now on the end of the
    // data checks only its size, and check_crc() must be given the CRC-32 of all data read.
    void defer_crc() { crc_deferred_ = true; }
    Result<void, ZipError> check_crc(std::uint32_t crc) const;

private:
    friend class ZipArchive;
    ZipEntryReader(std::shared_ptr<const std::vector<ZipEntry>> directory, std::size_t index,
                   SharedFileReader file, std::unique_ptr<Decoder> decoder);

    Result<std::size_t, ZipError> next(std::span<std::byte> buffer);
    Result<void, ZipError> refill();
    Result<void, ZipError> account(std::span<const std::byte> decoded);
    Result<void, ZipError> finish();

    std::shared_ptr<const std::vector<ZipEntry>> directory_;
    std::size_t index_;
    SharedFileReader file_;
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<std::byte[]> input_;
    std::size_t input_begin_ = 0;
    std::size_t input_end_ = 0;
    std::uint64_t compressed_left_;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
    bool done_ = false;
    bool crc_deferred_ = false;
    std::optional<ZipError> failure_;
};

// A ZIP archive (ZIP64 included) whose central directory has been read. Copies share the file
// and the directory; any number of threads may open entries of one archive at once.
class ZipArchive {
public:
    static Result<ZipArchive, ZipError> open(SharedFileReader file);

    std::size_t size() const { return entries_->size(); }
    // The entry at `index`, which must be below size().
    const ZipEntry& entry(std::size_t index) const { return entries_->at(index); }
    // Reads the entry's local header and returns a reader of its decoded data.
    Result<ZipEntryReader, ZipError> open_entry(std::size_t index) const;

private:
    ZipArchive(SharedFileReader file, std::uint64_t length, std::vector<ZipEntry> entries);

    SharedFileReader file_;
    std::uint64_t length_;
    std::shared_ptr<const std::vector<ZipEntry>> entries_;
};

}  // namespace velmora::unzip
