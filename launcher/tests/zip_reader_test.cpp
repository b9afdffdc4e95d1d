/*
 * Tests the zip reader end to end. Archives come from the `zip`, `7z` and `7zz` commands (run
 * through `run`) or from the test writer, and are opened through SharedFileReader and ZipArchive.
 * Entries are read back and compared with the source data or with 7-Zip's own extraction. Helpers
 * read entries in odd-sized pieces, extract whole archives to disk, and patch little-endian header
 * fields so that damaged archives can be built on purpose. Parameterized suites cover tool-made
 * archives, name decoding per host system, and faults with their expected error text, while plain
 * tests cover concurrency and the shared file reader's independent positions.
 */
#include "unzip/zip_reader.hpp"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test_data.hpp"
#include "testing/files.hpp"
#include "testing/temp_dir.hpp"
#include "testing/zip_writer.hpp"
#include "tools.hpp"
#include "unzip/cp437.hpp"

namespace velmora::unzip {
namespace {

namespace fs = std::filesystem;
using test_zip::crc_of;
using test_zip::FixtureEntry;
using test_zip::write_zip;
using velmora::testing::noise;
using velmora::testing::quoted;
using velmora::testing::read_file;
using velmora::testing::run;
using velmora::testing::TempDir;
using velmora::testing::text_lines;
using velmora::testing::write_file;

// The tree that the tool-made archives hold: empty and small files, files far larger than the
// reader's 64 KiB block, nested folders, an empty folder and an executable script.
void write_source_tree(const fs::path& root) {
    write_file(root / "empty.txt", "");
    write_file(root / "hello.txt", "hello world\n");
    // 300 * 1024 = 307200 bytes, which spans about 4.7 of the reader's 64 KiB blocks.
    write_file(root / "dir/nested/noise.bin", noise(300 * 1024, 7));
    write_file(root / "dir/text.txt", text_lines(20000));
    write_file(root / "run.sh", "#!/bin/sh\necho run\n");
    // ReportsEntryMetadata later checks these 0755 permission bits and the regular-file type.
    fs::permissions(root / "run.sh", fs::perms(0755));
    // A folder with no files reaches the archive only as a directory entry such as "empty-dir/",
    // so it checks that directory entries are created on extraction.
    fs::create_directories(root / "empty-dir");
}

// Any data read before a failure stays in `data`. An empty `error` means the entry was read to its
// end.
struct ReadOutcome {
    std::string data;
    std::optional<ZipError> error;
};

// Reads the entry in odd-sized pieces so that decoded blocks never line up with the input.
ReadOutcome read_entry(const ZipArchive& archive, std::size_t index) {
    // If the entry cannot be opened, the result holds no data and carries the open error.
    auto reader = archive.open_entry(index);
    if (!reader) {
        return {{}, reader.error()};
    }
    ReadOutcome outcome;
    // 4099 is neither a power of two nor a divisor of the block size, so read calls end at varying
    // points inside decoded blocks.
    std::vector<std::byte> buffer(4099);
    for (;;) {
        const auto count = reader->read(buffer);
        // An error ends the read at once; bytes appended by earlier calls are kept.
        if (!count) {
            outcome.error = count.error();
            return outcome;
        }
        // A count of zero is the end-of-entry signal.
        if (*count == 0) {
            return outcome;
        }
        // Only the first `count` bytes of the buffer are valid on this call.
        outcome.data.append(reinterpret_cast<const char*>(buffer.data()), *count);
    }
}

ZipArchive open_archive(const fs::path& path) {
    auto file = SharedFileReader::open(path);
    // A failed file open is recorded as a non-fatal failure, and the path is shown in its message.
    EXPECT_TRUE(file.ok()) << path;
    auto archive = ZipArchive::open(std::move(file).value());
    // An archive that will not open becomes an exception carrying the debug text, so callers get a
    // plain ZipArchive instead of a Result.
    if (!archive) {
        throw std::runtime_error(archive.error().debug());
    }
    return std::move(archive).value();
}

// Unlike open_archive, the open result comes back unchanged, so FaultTest can inspect an error
// raised at open time.
Result<ZipArchive, ZipError> try_open(const fs::path& path) {
    auto file = SharedFileReader::open(path);
    EXPECT_TRUE(file.ok()) << path;
    return ZipArchive::open(std::move(file).value());
}

// Extracts every entry with the reader; fails the test on any entry error.
void extract(const fs::path& archive_path, const fs::path& target) {
    const ZipArchive archive = open_archive(archive_path);
    fs::create_directories(target);
    for (std::size_t i = 0; i < archive.size(); ++i) {
        const ZipEntry& entry = archive.entry(i);
        // Directory entries are created explicitly, so empty folders appear in the extracted tree.
        if (entry.is_dir()) {
            fs::create_directories(target / entry.name);
            continue;
        }
        const ReadOutcome outcome = read_entry(archive, i);
        // ASSERT returns only from this helper: the remaining entries are skipped, and the calling
        // test goes on with the failure recorded.
        ASSERT_FALSE(outcome.error) << entry.name << ": " << outcome.error->debug();
        write_file(target / entry.name, outcome.data);
    }
}

// Relative path to content; folders map to "<dir>".
std::map<std::string, std::string> tree(const fs::path& root) {
    // The ordered map makes whole-tree comparison independent of the directory iteration order.
    // File modes are not compared, only names and contents.
    std::map<std::string, std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(item.path(), root).string();
        out[relative] = item.is_directory() ? "<dir>" : read_file(item.path());
    }
    return out;
}

std::size_t index_of(const ZipArchive& archive, std::string_view name) {
    for (std::size_t i = 0; i < archive.size(); ++i) {
        if (archive.entry(i).name == name) {
            return i;
        }
    }
    // Not finding the name records a non-fatal failure and returns archive.size(), one past the
    // last valid index.
    ADD_FAILURE() << "no entry " << name;
    return archive.size();
}

// Little-endian fields of an archive's bytes, for damaging archives on purpose.
std::uint64_t get(const std::string& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    // The bytes are folded highest first, so bytes 0x34 0x12 at width 2 give 0x1234.
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}
void set(std::string& bytes, std::size_t at, int width, std::uint64_t value) {
    // The value is written lowest byte first: 0x1234 at width 2 writes 0x34 and then 0x12. Bits
    // above `width` bytes are dropped.
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// --- Archives written by real tools, read back and compared with 7-Zip's extraction.

struct ToolCase {
    const char* label;
    const char* command;   // "{}" stands for the archive path
    std::uint16_t method;  // of the compressible text file
    // Whether the raw archive must contain the ZIP64 end record signature.
    bool zip64_records;
};

// Lets gtest show a case by its label instead of a byte dump.
void PrintTo(const ToolCase& c, std::ostream* out) {
    *out << c.label;
}

// SetUp builds the source tree under "src" and runs the tool command there, so entry names are
// relative to that folder.
class ToolArchiveTest : public ::testing::TestWithParam<ToolCase> {
protected:
    void SetUp() override {
        write_source_tree(dir_.path() / "src");
        std::string command = GetParam().command;
        // Only the first "{}" is replaced with the quoted archive path.
        command.replace(command.find("{}"), 2, quoted(archive_));
        ASSERT_TRUE(run(dir_.path() / "src", command)) << command;
    }

    TempDir dir_;
    // Declared after `dir_`, so `dir_` already exists when this initializer runs. Reordering the
    // members would break it.
    fs::path archive_ = dir_.path() / "archive.zip";
};

// Three-way check: the reader's output must match both 7-Zip's extraction and the original tree.
TEST_P(ToolArchiveTest, ExtractsTheSameTreeAs7Zip) {
    extract(archive_, dir_.path() / "ours");
    ASSERT_TRUE(
        run(dir_.path(), "7z x -y -o" + quoted(dir_.path() / "7z") + " " + quoted(archive_)));

    const auto ours = tree(dir_.path() / "ours");
    EXPECT_EQ(ours, tree(dir_.path() / "7z"));
    EXPECT_EQ(ours, tree(dir_.path() / "src"));
}

TEST_P(ToolArchiveTest, UsesTheExpectedMethodAndDirectoryRecords) {
    const ZipArchive archive = open_archive(archive_);
    EXPECT_EQ(archive.entry(index_of(archive, "dir/text.txt")).method, GetParam().method);
    // The raw bytes are searched for "PK\x06\x06", the ZIP64 end-of-central-directory signature.
    const bool has_zip64_end = read_file(archive_).find("PK\x06\x06") != std::string::npos;
    EXPECT_EQ(has_zip64_end, GetParam().zip64_records);
}

TEST_P(ToolArchiveTest, ReportsEntryMetadata) {
    const ZipArchive archive = open_archive(archive_);
    const ZipEntry& hello = archive.entry(index_of(archive, "hello.txt"));
    // 12 is the length of "hello world\n".
    EXPECT_EQ(hello.uncompressed_size, 12U);
    EXPECT_EQ(hello.crc32, crc_of("hello world\n"));
    EXPECT_FALSE(hello.is_dir());
    EXPECT_FALSE(hello.encrypted());

    const ZipEntry& noise_entry = archive.entry(index_of(archive, "dir/nested/noise.bin"));
    EXPECT_EQ(noise_entry.uncompressed_size, 300U * 1024);

    EXPECT_TRUE(archive.entry(index_of(archive, "empty-dir/")).is_dir());

    const ZipEntry& script = archive.entry(index_of(archive, "run.sh"));
    EXPECT_EQ(script.made_by_host, ZipEntry::kHostUnix);
    ASSERT_TRUE(script.unix_mode());
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    EXPECT_EQ(*script.unix_mode() & 07777, 0755U);
    // The file-type bits must still mark a regular file.
    EXPECT_TRUE(S_ISREG(*script.unix_mode()));
}

// The expected methods are the standard ZIP ids: 0 stored, 8 deflate, 12 bzip2. `-fz` makes `zip`
// write ZIP64 records even for a small archive.
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolArchiveTest,
    ::testing::Values(ToolCase{"zip_stored", "zip -q -r -0 {} .", 0, false},
                      ToolCase{"zip_deflate", "zip -q -r -9 {} .", 8, false},
                      ToolCase{"zip_forced_zip64", "zip -q -r -fz {} .", 8, true},
                      ToolCase{"sevenzip_deflate", "7z a -tzip -mm=Deflate {} .", 8, false},
                      ToolCase{"sevenzip_bzip2", "7z a -tzip -mm=BZip2 {} .", 12, false}),
    [](const ::testing::TestParamInfo<ToolCase>& info) { return info.param.label; });

// --- Archives from the writer above.

TEST(WrittenArchive, ZstdEntriesDecodeLikeSevenZipExtractsThem) {
    // Method 93 is the zstd id. The second write_zip argument selects ZIP64 records; here it is
    // off.
    TempDir dir;
    const std::vector<FixtureEntry> entries = {
        {"zstd/text.txt", text_lines(30000), 93},
        {"zstd/noise.bin", noise(200 * 1024, 3), 93},
        {"zstd/empty.txt", "", 93},
    };
    write_file(dir.path() / "zstd.zip", write_zip(entries, false));

    extract(dir.path() / "zstd.zip", dir.path() / "ours");
    for (const FixtureEntry& entry : entries) {
        EXPECT_EQ(read_file(dir.path() / "ours" / entry.name), entry.data) << entry.name;
    }
    // 7-Zip's extraction of the same archive must give the same tree, which also confirms that the
    // writer's zstd entries are readable by another tool.
    ASSERT_TRUE(run(dir.path(), "7zz x -y -o7z zstd.zip"));
    EXPECT_EQ(tree(dir.path() / "ours"), tree(dir.path() / "7z"));
}

// 7-Zip does not read the older zstd method id, so this one is checked against its source.
TEST(WrittenArchive, OlderZstdMethodIdDecodes) {
    TempDir dir;
    const std::string text = text_lines(5000);
    write_file(dir.path() / "old.zip", write_zip({{"old-id.txt", text, 20}}, false));
    const ReadOutcome outcome = read_entry(open_archive(dir.path() / "old.zip"), 0);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.data, text);
}

// With ZIP64 records on, sizes and offsets must come from the ZIP64 extra fields. `7zz t` then
// checks that the writer produced an archive another tool accepts.
TEST(WrittenArchive, Zip64ExtraFieldsGiveSizesAndOffsets) {
    TempDir dir;
    const std::vector<FixtureEntry> entries = {
        {"a.txt", "first entry\n", 0},
        {"b.bin", noise(70 * 1024, 11), 93},
        {"c.txt", text_lines(50), 0},
    };
    write_file(dir.path() / "z64.zip", write_zip(entries, true));

    const ZipArchive archive = open_archive(dir.path() / "z64.zip");
    ASSERT_EQ(archive.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(archive.entry(i).uncompressed_size, entries[i].data.size());
        const ReadOutcome outcome = read_entry(archive, i);
        EXPECT_FALSE(outcome.error) << outcome.error->debug();
        EXPECT_EQ(outcome.data, entries[i].data) << entries[i].name;
    }
    EXPECT_TRUE(run(dir.path(), "7zz t z64.zip"));
}

// 70000 entries exceed 65535, the most a 16-bit classic count field can hold, so the count must
// come from the ZIP64 end record.
TEST(WrittenArchive, MoreEntriesThanTheClassicCountHolds) {
    TempDir dir;
    std::vector<FixtureEntry> entries;
    entries.reserve(70000);
    for (int i = 0; i < 70000; ++i) {
        entries.push_back({"f/" + std::to_string(i), std::to_string(i * 7)});
    }
    write_file(dir.path() / "many.zip", write_zip(entries, true));

    const ZipArchive archive = open_archive(dir.path() / "many.zip");
    ASSERT_EQ(archive.size(), 70000U);
    EXPECT_EQ(archive.entry(69999).name, "f/69999");
    EXPECT_EQ(read_entry(archive, 69999).data, std::to_string(69999 * 7));
    // 65536 is the first index past the 16-bit range.
    EXPECT_EQ(read_entry(archive, 65536).data, std::to_string(65536 * 7));
}

TEST(WrittenArchive, EntriesNotMadeOnUnixHaveNoMode) {
    TempDir dir;
    // No host is given here, and the writer's default must not be Unix.
    write_file(dir.path() / "a.zip", write_zip({{"a.txt", "a"}}, false));
    const ZipArchive archive = open_archive(dir.path() / "a.zip");
    EXPECT_NE(archive.entry(0).made_by_host, ZipEntry::kHostUnix);
    EXPECT_FALSE(archive.entry(0).unix_mode());
}

// --- Entry names.

TEST(EntryNames, Utf8FlaggedNameIsTakenAsIs) {
    TempDir dir;
    // The name is written in UTF-8. 7-Zip marks such names with general-purpose flag bit 11
    // (0x800), which is checked below.
    write_file(dir.path() / "src/u/é.txt", "x");
    ASSERT_TRUE(run(dir.path() / "src", "7z a -tzip ../utf8.zip u"));
    const ZipArchive archive = open_archive(dir.path() / "utf8.zip");
    const ZipEntry& entry = archive.entry(index_of(archive, "u/é.txt"));
    EXPECT_NE(entry.flags & (1U << 11), 0U);
}

TEST(EntryNames, UnflaggedNameIsDecodedFromCodePage437) {
    TempDir dir;
    // Raw bytes 0x82 and 0xE1 are é and ß in code page 437.
    write_file(dir.path() / "src" / "caf\x82 \xe1.txt", "x");
    // `zip` stores the raw name bytes and leaves bit 11 clear.
    ASSERT_TRUE(run(dir.path() / "src", "zip -q ../cp437.zip *"));
    const ZipArchive archive = open_archive(dir.path() / "cp437.zip");
    ASSERT_EQ(archive.size(), 1U);
    EXPECT_EQ(archive.entry(0).flags & (1U << 11), 0U);
    EXPECT_EQ(archive.entry(0).name, "café ß.txt");
}

struct NameCase {
    const char* label;
    // The entry fields used are the name, data, method, UTF-8 flag, host and extra fields, in that
    // order.
    FixtureEntry entry;  // its name, flag, host and extra fields; no data
    const char* name;    // as the reader gives it
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.label;
}

class EntryName : public ::testing::TestWithParam<NameCase> {};

// With ZIP64 records, the ZIP64 extra field comes before the others.
TEST_P(EntryName, IsDecodedAsTheSystemThatMadeItStoredIt) {
    TempDir dir;
    for (const bool zip64 : {false, true}) {
        write_file(dir.path() / "a.zip", write_zip({GetParam().entry}, zip64));
        const ZipArchive archive = open_archive(dir.path() / "a.zip");
        ASSERT_EQ(archive.size(), 1U);
        EXPECT_EQ(archive.entry(0).name, GetParam().name) << (zip64 ? "zip64" : "classic");
    }
}

// Bytes C3 BC are the UTF-8 encoding of "ü".
const std::string kMuller = "M\xC3\xBCller.txt";  // "Müller.txt" in UTF-8

// Order of choice, as the cases show: a matching Unicode path field, then the UTF-8 flag, then
// UTF-8 only for Unix names that are valid UTF-8, then code page 437.
INSTANTIATE_TEST_SUITE_P(
    Hosts, EntryName,
    ::testing::Values(
        NameCase{"unix_utf8", {kMuller, "", 0, false, ZipEntry::kHostUnix}, "Müller.txt"},
        NameCase{"unix_utf8_four_byte_sequence",
                 {"\xF0\x9F\x8E\xAE.dat", "", 0, false, ZipEntry::kHostUnix},
                 "🎮.dat"},
        // Not UTF-8 (0x81 is no lead byte): code page 437, where it is "ü".
        NameCase{
            "unix_not_utf8", {"M\x81ller.txt", "", 0, false, ZipEntry::kHostUnix}, "Müller.txt"},
        // The same bytes from DOS or Windows are code page 437, even where they could be UTF-8.
        NameCase{"dos_bytes_that_would_be_utf8", {kMuller, "", 0, false, 0}, "M├╝ller.txt"},
        NameCase{"flagged_utf8_from_dos", {kMuller, "", 0, true, 0}, "Müller.txt"},
        NameCase{"unicode_path_field",
                 {"Muller.txt", "", 0, false, 0,
                  test_zip::unicode_path_field("Müller.txt", "Muller.txt")},
                 "Müller.txt"},
        NameCase{"unicode_path_field_on_unix",
                 {"stage.bundle", "", 0, false, ZipEntry::kHostUnix,
                  test_zip::unicode_path_field("ステージ.bundle", "stage.bundle")},
                 "ステージ.bundle"},
        // Made for another stored name: the entry was renamed by a tool that kept the field.
        NameCase{"unicode_path_field_of_another_name",
                 {"Muller.txt", "", 0, false, 0,
                  test_zip::unicode_path_field("Müller.txt", "Mueller.txt")},
                 "Muller.txt"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.label; });

// Converts every byte from 0x80 to 0xFF with iconv and requires the reader's own table to agree.
TEST(EntryNames, Cp437TableMatchesIconv) {
    std::string high;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        high += static_cast<char>(byte);
    }
    iconv_t converter = iconv_open("UTF-8", "CP437");
    // iconv's own failure value.
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));  // NOLINT(performance-no-int-to-ptr)
    // Each code page 437 character needs at most 3 UTF-8 bytes, so 4 per input byte (512 for the
    // 128 bytes) is enough room.
    std::string expected(high.size() * 4, '\0');
    char* in = high.data();
    char* out = expected.data();
    std::size_t in_left = high.size();
    std::size_t out_left = expected.size();
    ASSERT_NE(iconv(converter, &in, &in_left, &out, &out_left), static_cast<std::size_t>(-1));
    iconv_close(converter);
    // `out_left` counts the unused tail of the buffer; dropping it leaves only the converted text.
    expected.resize(expected.size() - out_left);

    EXPECT_EQ(cp437_to_utf8(high), expected);
    // ASCII bytes pass through unchanged.
    EXPECT_EQ(cp437_to_utf8("plain/ascii name.txt"), "plain/ascii name.txt");
}

// --- Damaged and unreadable archives.

// Offsets in an archive without comment: the end record, the central directory it names and
// the first entry's data.
std::size_t end_record_at(const std::string& bytes) {
    // With no comment, the end record is its fixed 22 bytes, placed last in the file.
    return bytes.size() - 22;
}
std::size_t directory_at(const std::string& bytes) {
    // Bytes 16 to 19 of the end record hold the offset of the central directory.
    return get(bytes, end_record_at(bytes) + 16, 4);
}
std::size_t data_at(const std::string& bytes) {
    // The local header is 30 bytes, followed by the name (its length is at offset 26) and the
    // extra field (length at offset 28).
    return 30 + get(bytes, 26, 2) + get(bytes, 28, 2);
}

struct FaultCase {
    const char* label;
    std::function<void(std::string&)> damage;  // applied to the one-entry archive's bytes
    bool fails_on_open;                        // else opening the archive works and the entry fails
    // The expected start of the error's display text, not the whole text.
    const char* display;
};

// The one-entry archive from `zip -9` of a text of about 1 MiB.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.label;
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

// A deflate archive is made from text, one field is damaged, and either the open or the read of
// the single entry must fail. `-X` leaves out extra attributes.
TEST_P(FaultTest, FailsWithItsError) {
    TempDir dir;
    write_file(dir.path() / "text.txt", text_lines(20000));
    ASSERT_TRUE(run(dir.path(), "zip -q -9 -X one.zip text.txt"));
    std::string bytes = read_file(dir.path() / "one.zip");
    GetParam().damage(bytes);
    write_file(dir.path() / "damaged.zip", bytes);

    auto archive = try_open(dir.path() / "damaged.zip");
    std::optional<ZipError> error;
    if (!archive) {
        error = archive.error();
    } else {
        // Records a failure when an open-time fault lets the archive open, then still reads the
        // entry to find the error.
        EXPECT_FALSE(GetParam().fails_on_open) << "the archive opened";
        ASSERT_EQ(archive->size(), 1U);
        error = read_entry(*archive, 0).error;
    }
    ASSERT_TRUE(error) << "no error";
    // `rfind(prefix, 0) == 0` is a starts-with test.
    EXPECT_EQ(error->display().rfind(GetParam().display, 0), 0U) << error->display();
    // Every error, whether from open or read, must map to the launcher's ArchiveError kind.
    EXPECT_EQ(error->to_launcher_error().kind(), LauncherError::Kind::ArchiveError);
}

// Central directory header offsets used: +10 method, +16 CRC, +20 compressed size, +24
// uncompressed size, +28 name length, +42 local header offset. End record offsets: +4 disk number,
// +8 and +10 entry counts, +16 directory offset.
INSTANTIATE_TEST_SUITE_P(
    Damage, FaultTest,
    ::testing::Values(
        FaultCase{"zero_length", [](std::string& b) { b.clear(); }, true,
                  "invalid Zip archive: Could not find central directory end"},
        FaultCase{"not_a_zip", [](std::string& b) { b = text_lines(10); }, true,
                  "invalid Zip archive: Could not find central directory end"},
        FaultCase{"truncated", [](std::string& b) { b.resize(b.size() / 2); }, true,
                  "invalid Zip archive: Could not find central directory end"},
        FaultCase{"leading_bytes_cut", [](std::string& b) { b.erase(0, 100); }, true,
                  "invalid Zip archive: central directory out of range"},
        FaultCase{"directory_offset_shifted",
                  [](std::string& b) { set(b, end_record_at(b) + 16, 4, directory_at(b) - 1); },
                  true, "invalid Zip archive: invalid central directory file header"},
        FaultCase{"entry_count_too_large",
                  [](std::string& b) {
                      set(b, end_record_at(b) + 8, 2, 2);
                      set(b, end_record_at(b) + 10, 2, 2);
                  },
                  true, "invalid Zip archive: central directory too small for its entry count"},
        FaultCase{"multi_disk", [](std::string& b) { set(b, end_record_at(b) + 4, 2, 1); }, true,
                  "unsupported Zip archive: multi-disk archives are not supported"},
        FaultCase{"name_length_past_directory",
                  [](std::string& b) { set(b, directory_at(b) + 28, 2, 0xFFFF); }, true,
                  "invalid Zip archive: central directory file header out of range"},
        FaultCase{"crc_mismatch",
                  [](std::string& b) {
                      // XOR with 1 flips the lowest bit of the stored CRC, so the decoded data no
                      // longer matches it.
                      const std::size_t at = directory_at(b) + 16;
                      set(b, at, 4, get(b, at, 4) ^ 1);
                  },
                  false, "invalid Zip archive: invalid checksum"},
        FaultCase{"recorded_size_too_large",
                  [](std::string& b) {
                      // The decoder yields one byte fewer than the recorded size claims.
                      const std::size_t at = directory_at(b) + 24;
                      set(b, at, 4, get(b, at, 4) + 1);
                  },
                  false, "invalid Zip archive: entry smaller than its recorded size"},
        FaultCase{"recorded_size_too_small",
                  [](std::string& b) {
                      // The decoder yields one byte more than the recorded size allows.
                      const std::size_t at = directory_at(b) + 24;
                      set(b, at, 4, get(b, at, 4) - 1);
                  },
                  false, "invalid Zip archive: entry larger than its recorded size"},
        FaultCase{"compressed_size_cut",
                  [](std::string& b) {
                      // Halving the compressed size stops input before the deflate stream ends.
                      const std::size_t at = directory_at(b) + 20;
                      set(b, at, 4, get(b, at, 4) / 2);
                  },
                  false, "invalid Zip archive: unexpected end of compressed data"},
        FaultCase{"compressed_data_flipped",
                  [](std::string& b) {
                      // Inverts 16 bytes starting 40 bytes into the compressed data. The text of
                      // the resulting error may vary, so only the common prefix is expected.
                      const std::size_t at = data_at(b) + 40;
                      for (std::size_t i = at; i < at + 16; ++i) {
                          b[i] = static_cast<char>(~b[i]);
                      }
                  },
                  false, "invalid Zip archive: "},
        FaultCase{"compressed_size_past_file",
                  [](std::string& b) { set(b, directory_at(b) + 20, 4, b.size()); }, false,
                  "invalid Zip archive: entry data out of range"},
        FaultCase{"local_header_offset_past_file",
                  [](std::string& b) { set(b, directory_at(b) + 42, 4, b.size() - 10); }, false,
                  "invalid Zip archive: local file header out of range"},
        FaultCase{"local_header_signature", [](std::string& b) { b[0] = 'X'; }, false,
                  "invalid Zip archive: invalid local file header"},
        FaultCase{"unknown_method", [](std::string& b) { set(b, directory_at(b) + 10, 2, 14); },
                  false, "unsupported Zip archive: compression method 14 is not supported"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

// `-P` makes `zip` encrypt the entry. The entry lists, but its read must be refused.
TEST(Faults, EncryptedEntryIsRefused) {
    TempDir dir;
    write_file(dir.path() / "secret.txt", "secret\n");
    ASSERT_TRUE(run(dir.path(), "zip -q -P pw locked.zip secret.txt"));
    const ZipArchive archive = open_archive(dir.path() / "locked.zip");
    ASSERT_TRUE(archive.entry(0).encrypted());
    const auto error = read_entry(archive, 0).error;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->display(), "unsupported Zip archive: encrypted entries are not supported");
}

// Every codec must end a cut stream with an error, never with success or a hang.
TEST(Faults, CutStreamFailsForEveryCodec) {
    TempDir dir;
    write_file(dir.path() / "data.bin", text_lines(3000) + noise(100 * 1024, 5));
    ASSERT_TRUE(run(dir.path(), "zip -q -9 deflate.zip data.bin"));
    ASSERT_TRUE(run(dir.path(), "7z a -tzip -mm=BZip2 bzip2.zip data.bin"));
    write_file(dir.path() / "zstd.zip",
               write_zip({{"data.bin", read_file(dir.path() / "data.bin"), 93}}, false));

    for (const char* name : {"deflate.zip", "bzip2.zip", "zstd.zip"}) {
        std::string bytes = read_file(dir.path() / name);
        // Offset 20 of the first central directory header is the compressed size. For example,
        // 40000 becomes 40000 * 3 / 4 = 30000.
        const std::size_t at = directory_at(bytes) + 20;
        set(bytes, at, 4, get(bytes, at, 4) * 3 / 4);
        write_file(dir.path() / "cut.zip", bytes);
        // The cut must produce an error, not success or a hang.
        const auto error = read_entry(open_archive(dir.path() / "cut.zip"), 0).error;
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->display(), "invalid Zip archive: unexpected end of compressed data")
            << name;
    }
}

TEST(Faults, ErrorIsFinalAndIndexOutOfRangeIsNotFound) {
    TempDir dir;
    write_file(dir.path() / "a.zip", write_zip({{"a.txt", "abc"}}, false));
    std::string bytes = read_file(dir.path() / "a.zip");
    // Offset 35 is 30 header bytes plus the 5-byte name. It falls on the stored "abc" only when
    // the local header has no extra field.
    bytes[30 + 5] = 'X';  // the stored data after the local header and the name "a.txt"
    write_file(dir.path() / "a.zip", bytes);
    const ZipArchive archive = open_archive(dir.path() / "a.zip");

    auto reader = archive.open_entry(0);
    ASSERT_TRUE(reader.ok());
    std::vector<std::byte> buffer(16);
    // A second read after the failure must return the same error, not resume or report end of
    // data.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto count = reader->read(buffer);
        ASSERT_FALSE(count.ok());
        EXPECT_EQ(count.error().debug(), "InvalidArchive(\"invalid checksum\")");
    }
    // Index 1 is past the only entry and must report FileNotFound.
    const auto missing = archive.open_entry(1);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), ZipError::Kind::FileNotFound);
}

TEST(Faults, LauncherFormCarriesBothTexts) {
    // The launcher form prefixes the display text and wraps the debug text in ArchiveError(...).
    const LauncherError error =
        ZipError::invalid("Could not find central directory end").to_launcher_error();
    EXPECT_EQ(error.display(),
              "Error with downloaded launcher archive invalid Zip archive: Could not find central "
              "directory end");
    EXPECT_EQ(error.debug(),
              "ArchiveError(InvalidArchive(\"Could not find central directory end\"))");
}

// --- Many threads, one archive.

TEST(Concurrency, ThreadsReadAllEntriesOfOneArchiveAtOnce) {
    TempDir dir;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 48; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        // Even-numbered files are incompressible noise and odd ones are text, so both stored and
        // compressed paths are likely to be read.
        expected[name] = i % 2 == 0 ? noise(20000 + i * 3000, i) : text_lines(500 + i * 40);
        write_file(dir.path() / "src" / name, expected[name]);
    }
    ASSERT_TRUE(run(dir.path() / "src", "zip -q -r ../many.zip ."));
    const ZipArchive archive = open_archive(dir.path() / "many.zip");
    ASSERT_EQ(archive.size(), expected.size());

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 8; ++t) {
        // Half the threads share the archive object, half use their own copy.
        const ZipArchive copy = archive;
        threads.emplace_back([&, t, copy] {
            const ZipArchive& use = t % 2 == 0 ? archive : copy;
            for (std::size_t k = 0; k < use.size(); ++k) {
                // Each thread starts at a different entry: thread 3 starts at 15, wraps after 47,
                // and still visits all 48.
                const std::size_t i = (k + t * 5) % use.size();
                const ReadOutcome outcome = read_entry(use, i);
                if (outcome.error || outcome.data != expected.at(use.entry(i).name)) {
                    // A shared atomic counter is used, and the single check happens on the main
                    // thread after all joins.
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

// --- The shared file reader.

TEST(SharedFileReader, CopiesShareTheFileAndKeepTheirOwnPositions) {
    TempDir dir;
    write_file(dir.path() / "f", "0123456789");
    auto opened = SharedFileReader::open(dir.path() / "f");
    ASSERT_TRUE(opened.ok());
    SharedFileReader first = std::move(opened).value();
    // The copy below is made after this seek, so it starts at position 2 too.
    first.seek(SeekFrom::Start, 2);
    SharedFileReader second = first;

    std::vector<std::byte> buffer(3);
    // Reading from `first` advances only `first`: 2 + 3 = 5, and `second` stays at 2.
    ASSERT_EQ(*first.read(buffer), 3U);
    EXPECT_EQ(first.position(), 5U);
    EXPECT_EQ(second.position(), 2U);
    ASSERT_EQ(*second.read(buffer), 3U);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 3), "234");

    // For the 10-byte file, End - 1 is 9. Then Current - 4 gives 9 - 4 = 5.
    EXPECT_EQ(second.seek(SeekFrom::End, -1), 9U);
    EXPECT_EQ(second.seek(SeekFrom::Current, -4), 5U);
    // Seeking 5 past the end is allowed, and a read there returns 0 bytes.
    second.seek(SeekFrom::End, 5);
    EXPECT_EQ(*second.read(buffer), 0U);
}

TEST(SharedFileReader, MissingFileIsAFileError) {
    TempDir dir;
    const auto opened = SharedFileReader::open(dir.path() / "missing");
    ASSERT_FALSE(opened.ok());
    // The error compares equal to std::errc::no_such_file_or_directory.
    EXPECT_EQ(opened.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace velmora::unzip
