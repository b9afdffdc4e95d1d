/*
 * Opens a ZIP archive and streams the decompressed bytes of its entries. ZipArchive::open finds
 * the end-of-central-directory record in the file's tail and prefers a ZIP64 end record when a
 * locator before it names one. It checks that location, then parses every central header into a
 * ZipEntry, with the name in UTF-8 and the ZIP64 sizes and offset applied. The entry list sits
 * behind a shared pointer, and every ZipEntryReader from open_entry gets its own copy of the file
 * reader, placed at the entry's data. A reader refills a 64 KiB input buffer, feeds it to the
 * method's Decoder, and checks the decoded size and CRC-32 against the central header.
 */
#include "unzip/zip_reader.hpp"

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/text.hpp"
#include "unzip/cp437.hpp"

namespace velmora::unzip {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
// The end record with the longest possible comment.
constexpr std::uint64_t kEndSearchSize = kEndSize + 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
// Info-ZIP's Unicode Path field: a version byte (1), the CRC-32 of the stored name, the name in
// UTF-8.
constexpr std::uint16_t kUnicodePathExtraId = 0x7075;
constexpr std::uint8_t kUnicodePathVersion = 1;
constexpr std::size_t kUnicodePathHeaderSize = 5;
constexpr std::uint16_t kUtf8NameFlag = 1U << 11;
// A 32-bit size or offset that holds this value has its real value in the ZIP64 extra field.
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr std::size_t kInputBufferSize = 64 * 1024;

// Little-endian fields of a block of bytes. Readers check with has() before reading.
class Fields {
public:
    explicit Fields(std::span<const std::byte> bytes) : bytes_(bytes) {}

    // The check is written as two comparisons so that at + count cannot overflow. For example,
    // with size 10, at 8 and count 4, the test is 4 <= 2, which fails.
    bool has(std::uint64_t at, std::uint64_t count) const {
        return at <= bytes_.size() && count <= bytes_.size() - at;
    }
    std::size_t size() const { return bytes_.size(); }
    std::uint8_t u8(std::size_t at) const { return static_cast<std::uint8_t>(le(at, 1)); }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(le(at, 2)); }
    std::uint32_t u32(std::size_t at) const { return static_cast<std::uint32_t>(le(at, 4)); }
    std::uint64_t u64(std::size_t at) const { return le(at, 8); }
    // subspan does not check bounds against the block, so callers test has() first.
    Fields sub(std::size_t at, std::size_t count) const {
        return Fields(bytes_.subspan(at, count));
    }
    std::string_view text(std::size_t at, std::size_t count) const {
        return {reinterpret_cast<const char*>(bytes_.data() + at), count};
    }

private:
    // Builds the value from the highest byte down: the bytes 01 02 at `at` give 0x0201.
    std::uint64_t le(std::size_t at, int width) const {
        std::uint64_t value = 0;
        for (int i = width - 1; i >= 0; --i) {
            value = (value << 8) | static_cast<std::uint8_t>(bytes_[at + i]);
        }
        return value;
    }

    std::span<const std::byte> bytes_;
};

// Where the central directory lies, as an end record gives it.
struct DirectoryLocation {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    std::uint64_t end = 0;  // where the record that follows the directory starts
    std::uint32_t disk = 0;
    std::uint32_t directory_disk = 0;
};

// The file is taken by value, so the seek moves only this copy and the caller's position stays
// where it was. read may return less than asked, hence the loop, and a zero count means the file
// ended before the block did.
Result<std::vector<std::byte>, ZipError> read_block(SharedFileReader file, std::uint64_t offset,
                                                    std::size_t size) {
    std::vector<std::byte> block(size);
    file.seek(SeekFrom::Start, static_cast<std::int64_t>(offset));
    for (std::size_t done = 0; done < size;) {
        const auto count = file.read(std::span(block).subspan(done));
        if (!count) {
            return ZipError::io(count.error());
        }
        if (*count == 0) {
            return ZipError::invalid("unexpected end of file");
        }
        done += *count;
    }
    return block;
}

// The position of the last end-of-central-directory signature within the tail of the file.
Result<DirectoryLocation, ZipError> read_end_record(const SharedFileReader& file,
                                                    std::uint64_t length) {
    // A file shorter than the largest possible end record is searched whole. For example, a length
    // of 100 reads 100 bytes from offset 0 and tries starts 78 down to 0.
    const std::uint64_t tail_size = std::min(length, kEndSearchSize);
    const std::uint64_t tail_offset = length - tail_size;
    auto tail = read_block(file, tail_offset, tail_size);
    VELMORA_TRY(tail);
    const Fields fields(*tail);
    for (std::uint64_t at = tail_size; at >= kEndSize; --at) {
        const std::size_t start = at - kEndSize;
        if (fields.u32(start) == kEndSignature) {
            // Within the end record, the entry total is at 10, the directory size at 12, its
            // offset at 16, and the disk numbers at 4 and 6. The record's own offset becomes
            // `end`, where the directory has to stop.
            return DirectoryLocation{fields.u32(start + 16), fields.u32(start + 12),
                                     fields.u16(start + 10), tail_offset + start,
                                     fields.u16(start + 4),  fields.u16(start + 6)};
        }
    }
    return ZipError::invalid("Could not find central directory end");
}

// The ZIP64 end record named by the locator just before the end record, if there is one.
Result<std::optional<DirectoryLocation>, ZipError> read_zip64_end_record(
    const SharedFileReader& file, std::uint64_t end_offset) {
    // The locator occupies the 20 bytes just before the end record. A file too short for one, or a
    // missing signature, means a plain archive.
    if (end_offset < kZip64LocatorSize) {
        return std::optional<DirectoryLocation>();
    }
    const std::uint64_t locator_offset = end_offset - kZip64LocatorSize;
    auto locator = read_block(file, locator_offset, kZip64LocatorSize);
    VELMORA_TRY(locator);
    if (Fields(*locator).u32(0) != kZip64LocatorSignature) {
        return std::optional<DirectoryLocation>();
    }
    const std::uint64_t record_offset = Fields(*locator).u64(8);
    // The ZIP64 record has to lie before the locator with room for all 56 of its bytes. The
    // subtraction form avoids overflow on a huge offset.
    if (record_offset > locator_offset || locator_offset - record_offset < kZip64EndSize) {
        return ZipError::invalid("ZIP64 central directory end out of range");
    }
    auto record = read_block(file, record_offset, kZip64EndSize);
    VELMORA_TRY(record);
    const Fields fields(*record);
    if (fields.u32(0) != kZip64EndSignature) {
        return ZipError::invalid("invalid ZIP64 central directory end");
    }
    // Within the ZIP64 record, the entry total is at 32, the size at 40, the offset at 48, and the
    // disk numbers at 16 and 20.
    return std::optional(DirectoryLocation{fields.u64(48), fields.u64(40), fields.u64(32),
                                           record_offset, fields.u32(16), fields.u32(20)});
}

// Rejects a directory that spans disks, that runs past the record following it, or that claims
// more entries than its bytes can hold. For example, 460 bytes allow at most 10 entries of 46
// bytes each.
Result<DirectoryLocation, ZipError> checked(DirectoryLocation location) {
    if (location.disk != 0 || location.directory_disk != 0) {
        return ZipError::unsupported("multi-disk archives are not supported");
    }
    // The comparisons use subtraction so that offset + size cannot overflow.
    if (location.offset > location.end || location.size > location.end - location.offset) {
        return ZipError::invalid("central directory out of range");
    }
    // Each entry takes at least its fixed header, which bounds the count by the bytes.
    if (location.count > location.size / kCentralHeaderSize) {
        return ZipError::invalid("central directory too small for its entry count");
    }
    return location;
}

Result<DirectoryLocation, ZipError> locate_directory(const SharedFileReader& file,
                                                     std::uint64_t length) {
    auto end = read_end_record(file, length);
    if (!end) {
        return end;
    }
    // When a ZIP64 record is present, all of its values are used in place of the classic record's,
    // including `end`.
    auto zip64 = read_zip64_end_record(file, end->end);
    VELMORA_TRY(zip64);
    return checked(zip64->value_or(*end));
}

// Replaces the fields that hold the ZIP64 marker by the values of the ZIP64 extra field, which
// lists only those fields, in this order.
Result<void, ZipError> apply_zip64_values(Fields values, ZipEntry& entry) {
    std::size_t at = 0;
    // The order of this list is the order of the values in the field. If only the compressed size
    // and the offset hold the marker, the first 8 bytes give the compressed size and the next 8
    // give the offset.
    for (std::uint64_t* field :
         {&entry.uncompressed_size, &entry.compressed_size, &entry.local_header_offset}) {
        if (*field != kZip64Marker) {
            continue;
        }
        if (!values.has(at, 8)) {
            return ZipError::invalid("ZIP64 extra field too short");
        }
        *field = values.u64(at);
        at += 8;
    }
    return {};
}

// The extra fields that this reader uses, the first of each kind.
struct ExtraFields {
    std::optional<Fields> zip64;
    std::optional<Fields> unicode_path;
};

ExtraFields find_extra_fields(Fields extra) {
    ExtraFields found;
    // Walks the id and size pairs. A field whose size runs past the block ends the walk, and the
    // fields found before it are kept.
    for (std::size_t at = 0; extra.has(at, 4);) {
        const std::uint16_t id = extra.u16(at);
        const std::uint16_t size = extra.u16(at + 2);
        if (!extra.has(at + 4, size)) {
            break;
        }
        const Fields field = extra.sub(at + 4, size);
        if (id == kZip64ExtraId && !found.zip64) {
            found.zip64 = field;
        } else if (id == kUnicodePathExtraId && !found.unicode_path) {
            found.unicode_path = field;
        }
        at += 4 + size;
    }
    return found;
}

// The name that a Unicode Path field holds, when the field was made for the stored name: a
// tool that renames an entry without knowing the field leaves a CRC-32 that no longer matches,
// and then the stored name counts.
std::optional<std::string_view> unicode_path_name(Fields field, std::string_view stored) {
    // The field must hold more than its 5-byte header, so an empty name is refused. The CRC-32 at
    // byte 1 must match the stored name, and the text must be valid UTF-8.
    if (field.size() <= kUnicodePathHeaderSize || field.u8(0) != kUnicodePathVersion ||
        field.u32(1) != crc32_z(0, reinterpret_cast<const Bytef*>(stored.data()), stored.size())) {
        return std::nullopt;
    }
    const std::string_view name =
        field.text(kUnicodePathHeaderSize, field.size() - kUnicodePathHeaderSize);
    return is_valid_utf8(name) ? std::optional(name) : std::nullopt;
}

// The entry's name in UTF-8: the stored bytes when the entry says they are UTF-8, else the name
// of a matching Unicode Path field. Without either, a name made on Unix that is valid UTF-8 is
// taken as UTF-8 (Info-ZIP's zip stores names so there, as other tools read them); anything
// else, from DOS and Windows above all, is code page 437.
std::string entry_name(const ZipEntry& entry, std::string_view stored,
                       const std::optional<Fields>& unicode_path) {
    if ((entry.flags & kUtf8NameFlag) != 0) {
        return std::string(stored);
    }
    if (unicode_path) {
        if (const auto name = unicode_path_name(*unicode_path, stored)) {
            return std::string(*name);
        }
    }
    if (entry.made_by_host == ZipEntry::kHostUnix && is_valid_utf8(stored)) {
        return std::string(stored);
    }
    return cp437_to_utf8(stored);
}

// Parses the central header at `at` and moves `at` past it.
Result<ZipEntry, ZipError> parse_central_header(Fields directory, std::size_t& at) {
    if (!directory.has(at, kCentralHeaderSize) || directory.u32(at) != kCentralHeaderSignature) {
        return ZipError::invalid("invalid central directory file header");
    }
    const Fields header = directory.sub(at, kCentralHeaderSize);
    const std::size_t name_size = header.u16(28);
    const std::size_t extra_size = header.u16(30);
    // Three 16-bit lengths together stay below 3 * 65535, so this sum cannot overflow.
    const std::size_t variable_size = name_size + extra_size + header.u16(32);
    if (!directory.has(at + kCentralHeaderSize, variable_size)) {
        return ZipError::invalid("central directory file header out of range");
    }
    ZipEntry entry;
    // The high byte of "version made by" names the host system that wrote the entry.
    entry.made_by_host = static_cast<std::uint8_t>(header.u16(4) >> 8);
    entry.flags = header.u16(8);
    entry.method = header.u16(10);
    entry.crc32 = header.u32(16);
    entry.compressed_size = header.u32(20);
    entry.uncompressed_size = header.u32(24);
    entry.external_attributes = header.u32(38);
    entry.local_header_offset = header.u32(42);
    const std::string_view name = directory.text(at + kCentralHeaderSize, name_size);
    const ExtraFields extra =
        find_extra_fields(directory.sub(at + kCentralHeaderSize + name_size, extra_size));
    // The name needs only the flags and the host, so it can be decoded before the ZIP64 values are
    // applied.
    entry.name = entry_name(entry, name, extra.unicode_path);
    if (extra.zip64) {
        VELMORA_TRY(apply_zip64_values(*extra.zip64, entry));
    }
    // Moves past the fixed header, the name, the extra field and the comment.
    at += kCentralHeaderSize + variable_size;
    return entry;
}

Result<std::vector<ZipEntry>, ZipError> read_directory(const SharedFileReader& file,
                                                       const DirectoryLocation& location) {
    auto block = read_block(file, location.offset, location.size);
    VELMORA_TRY(block);
    const Fields directory(*block);
    std::vector<ZipEntry> entries;
    // checked() has already bounded count by the directory's size, so this reservation stays
    // within the bytes read.
    entries.reserve(location.count);
    std::size_t at = 0;
    // Exactly count headers are parsed. Bytes left after them are ignored, and a shortfall fails
    // in parse_central_header.
    for (std::uint64_t i = 0; i < location.count; ++i) {
        auto entry = parse_central_header(directory, at);
        VELMORA_TRY(entry);
        entries.push_back(std::move(entry).value());
    }
    return entries;
}

// The offset of the entry's data, after its local header.
Result<std::uint64_t, ZipError> locate_data(const SharedFileReader& file, std::uint64_t length,
                                            const ZipEntry& entry) {
    // The local header's own name and extra lengths, at 26 and 28, set where the data starts. They
    // can differ from the central header's lengths.
    const std::uint64_t offset = entry.local_header_offset;
    if (offset > length || length - offset < kLocalHeaderSize) {
        return ZipError::invalid("local file header out of range");
    }
    auto header = read_block(file, offset, kLocalHeaderSize);
    VELMORA_TRY(header);
    const Fields fields(*header);
    if (fields.u32(0) != kLocalHeaderSignature) {
        return ZipError::invalid("invalid local file header");
    }
    const std::uint64_t data = offset + kLocalHeaderSize + fields.u16(26) + fields.u16(28);
    // The data must begin inside the file and hold compressed_size bytes before the file ends.
    if (data > length || entry.compressed_size > length - data) {
        return ZipError::invalid("entry data out of range");
    }
    return data;
}

}  // namespace

// Unix permission bits live in the high 16 bits of the external attributes. An entry from another
// host, or one with zero there, gives nothing.
std::optional<std::uint32_t> ZipEntry::unix_mode() const {
    const std::uint32_t mode = external_attributes >> 16;
    if (made_by_host != kHostUnix || mode == 0) {
        return std::nullopt;
    }
    return mode;
}

// The list is shared, so every entry reader keeps it alive on its own.
ZipArchive::ZipArchive(SharedFileReader file, std::uint64_t length, std::vector<ZipEntry> entries)
    : file_(std::move(file)),
      length_(length),
      entries_(std::make_shared<const std::vector<ZipEntry>>(std::move(entries))) {}

Result<ZipArchive, ZipError> ZipArchive::open(SharedFileReader file) {
    // The length is taken once here and kept for the range checks of every entry opened later.
    const std::uint64_t length = file.length();
    auto location = locate_directory(file, length);
    VELMORA_TRY(location);
    auto entries = read_directory(file, *location);
    VELMORA_TRY(entries);
    return ZipArchive(std::move(file), length, std::move(entries).value());
}

// Every check that can fail runs before a reader is made: the index, encryption, the method, and
// then the local header. The copy of file_ gives the new reader a position of its own.
Result<ZipEntryReader, ZipError> ZipArchive::open_entry(std::size_t index) const {
    if (index >= entries_->size()) {
        return ZipError::file_not_found();
    }
    const ZipEntry& entry = (*entries_)[index];
    if (entry.encrypted()) {
        return ZipError::unsupported("encrypted entries are not supported");
    }
    auto decoder = make_decoder(entry.method);
    VELMORA_TRY(decoder);
    const auto data = locate_data(file_, length_, entry);
    VELMORA_TRY(data);
    SharedFileReader file = file_;
    file.seek(SeekFrom::Start, static_cast<std::int64_t>(*data));
    return ZipEntryReader(entries_, index, std::move(file), std::move(decoder).value());
}

ZipEntryReader::ZipEntryReader(std::shared_ptr<const std::vector<ZipEntry>> directory,
                               std::size_t index, SharedFileReader file,
                               std::unique_ptr<Decoder> decoder)
    : directory_(std::move(directory)),
      index_(index),
      file_(std::move(file)),
      decoder_(std::move(decoder)),
      input_(std::make_unique_for_overwrite<std::byte[]>(kInputBufferSize)),
      compressed_left_(entry().compressed_size) {}

// Once an error has occurred, every later call returns the same error without reading further.
Result<std::size_t, ZipError> ZipEntryReader::read(std::span<std::byte> buffer) {
    if (failure_) {
        return *failure_;
    }
    auto count = next(buffer);
    if (!count) {
        failure_ = count.error();
    }
    return count;
}

// Loops until the decoder produces output or the entry ends. A call that only consumes input, such
// as header bytes, does not return 0 early.
Result<std::size_t, ZipError> ZipEntryReader::next(std::span<std::byte> buffer) {
    while (!done_ && !buffer.empty()) {
        // The buffer is refilled only when it is empty and compressed bytes remain. Once
        // compressed_left_ reaches 0, the decoder is told that the input has ended.
        if (input_begin_ == input_end_ && compressed_left_ > 0) {
            VELMORA_TRY(refill());
        }
        const std::span<const std::byte> input(input_.get() + input_begin_,
                                               input_end_ - input_begin_);
        const auto step = decoder_->decode(input, buffer, compressed_left_ == 0);
        VELMORA_TRY(step);
        input_begin_ += step->consumed;
        VELMORA_TRY(account(buffer.first(step->produced)));
        if (step->finished) {
            VELMORA_TRY(finish());
        }
        if (step->produced > 0) {
            return step->produced;
        }
        // No output, no input consumed and not finished means the decode has stalled. An empty
        // buffer means the data was truncated; otherwise the codec cannot decode the bytes it was
        // given.
        if (!step->finished && step->consumed == 0) {
            return ZipError::invalid(input.empty() ? "unexpected end of compressed data"
                                                   : "compressed data does not decode");
        }
    }
    // Returns 0 once the entry is finished, or for an empty buffer.
    return std::size_t{0};
}

Result<void, ZipError> ZipEntryReader::refill() {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(compressed_left_, kInputBufferSize));
    const auto count = file_.read(std::span(input_.get(), wanted));
    if (!count) {
        return ZipError::io(count.error());
    }
    if (*count == 0) {
        return ZipError::invalid("unexpected end of file");
    }
    input_begin_ = 0;
    input_end_ = *count;
    // compressed_left_ counts the bytes not yet read from the file, so refill never reads past the
    // entry's data.
    compressed_left_ -= *count;
    return {};
}

Result<void, ZipError> ZipEntryReader::account(std::span<const std::byte> decoded) {
    // produced_ never exceeds the recorded size, so this subtraction cannot wrap. For example,
    // with 1000 recorded and 990 produced, any more than 10 new bytes fail.
    if (decoded.size() > entry().uncompressed_size - produced_) {
        return ZipError::invalid("entry larger than its recorded size");
    }
    produced_ += decoded.size();
    // While crc_deferred_ is set, no running checksum is kept and finish() does not compare one.
    if (!crc_deferred_) {
        crc_ = static_cast<std::uint32_t>(
            crc32_z(crc_, reinterpret_cast<const Bytef*>(decoded.data()), decoded.size()));
    }
    return {};
}

Result<void, ZipError> ZipEntryReader::finish() {
    // Set before the checks, so later calls to next return 0 rather than decode again. For
    // example, a recorded size of 1000 with a stream that ends after 900 bytes fails here.
    done_ = true;
    if (produced_ != entry().uncompressed_size) {
        return ZipError::invalid("entry smaller than its recorded size");
    }
    return crc_deferred_ ? Result<void, ZipError>() : check_crc(crc_);
}

Result<void, ZipError> ZipEntryReader::check_crc(std::uint32_t crc) const {
    if (crc != entry().crc32) {
        return ZipError::invalid("invalid checksum");
    }
    return {};
}

}  // namespace velmora::unzip
