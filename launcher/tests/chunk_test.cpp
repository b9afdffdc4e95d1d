/*
 * Tests the chunked download path. ChunkIter splits a package length into byte ranges, each backed
 * by a file named "<name>-<pos>" in the download folder, and resumes after bytes already on disk.
 * chunk_name derives that name from a URL. PackageJoin::begin and merge_chunks join the chunk
 * files in position order into the package, taking in pieces that arrive during the copy;
 * merge_and_check adds a hash comparison and cleanup, and remove_chunk_files deletes the chunk
 * files. Each test first builds an InstallBase, because the download folder is opened inside the
 * current install base. The calls run in order: begin, then chunk_grown for received bytes, then
 * merge_chunks or abandon.
 */
#include "async_client/chunk.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "async_client/package_merge.hpp"
#include "file_size_limit.hpp"
#include "install_base.hpp"
#include "util/file_hash.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::InstallBase;
using testing::read_file;
using testing::write_file;

// Expected hash for the zero-byte package in EmptyListGivesAnEmptyPackage; merge_and_check accepts
// it when the joined package is empty.
constexpr const char* kEmptyXxh64 = "ef46db3751d8e999";

// One expected chunk: low and high are the range ends, range_size is the length counted for the
// chunk, and bytes is the Range header text built from low and high.
struct Range {
    std::uint64_t low;
    std::uint64_t high;
    std::uint64_t range_size;
    std::string bytes;
};

// The download folder of the current install base, opened as a download opens it.
DownloadFolder download_folder() {
    auto folder = open_download_dir();
    EXPECT_TRUE(folder) << folder.error().debug();
    // The failed expectation already marks the test; a default folder lets the caller go on and
    // report its own mismatches.
    return folder ? *folder : DownloadFolder{};
}

std::vector<Chunk> chunks_of(std::uint64_t length, const DownloadFolder& folder) {
    // collect runs the iterator to its end; an error fails the test and yields no chunks, so the
    // size assertion that follows reports it.
    auto chunks = ChunkIter(length, "name", folder).collect();
    EXPECT_TRUE(chunks) << chunks.error().debug();
    return chunks ? chunks->chunks : std::vector<Chunk>{};
}

// Traced for length 20: 20 / 6 gives ranges of 3 bytes, so chunk k starts at 3 (k - 1) and ends at
// low + 2. The sixth runs from 15 to the length itself, 20, with range_size 20 - 15 = 5. Lengths 6
// and 1 give one range from 0 to the length.
TEST(ChunkIter, SplitsThePackageIntoSixRanges) {
    const InstallBase base;
    const DownloadFolder dir = download_folder();
    const struct {
        std::uint64_t length;
        std::vector<Range> ranges;
    } cases[] = {
        {12,
         {{0, 1, 2, "bytes=0-1"},
          {2, 3, 2, "bytes=2-3"},
          {4, 5, 2, "bytes=4-5"},
          {6, 7, 2, "bytes=6-7"},
          {8, 9, 2, "bytes=8-9"},
          {10, 12, 2, "bytes=10-12"}}},
        {20,
         {{0, 2, 3, "bytes=0-2"},
          {3, 5, 3, "bytes=3-5"},
          {6, 8, 3, "bytes=6-8"},
          {9, 11, 3, "bytes=9-11"},
          {12, 14, 3, "bytes=12-14"},
          {15, 20, 5, "bytes=15-20"}}},
        {7,
         {{0, 0, 1, "bytes=0-0"},
          {1, 1, 1, "bytes=1-1"},
          {2, 2, 1, "bytes=2-2"},
          {3, 3, 1, "bytes=3-3"},
          {4, 4, 1, "bytes=4-4"},
          {5, 7, 2, "bytes=5-7"}}},
        // Too small for six ranges: one range over the whole package.
        {6, {{0, 6, 6, "bytes=0-6"}}},
        {1, {{0, 1, 1, "bytes=0-1"}}},
    };
    for (const auto& c : cases) {
        const auto chunks = chunks_of(c.length, dir);
        ASSERT_EQ(chunks.size(), c.ranges.size()) << "length " << c.length;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            const auto& chunk = chunks[i];
            const auto& want = c.ranges[i];
            // Positions count from 1, and each file name ends in the chunk's position.
            EXPECT_EQ(chunk.pos, i + 1);
            EXPECT_EQ(chunk.low, want.low) << "length " << c.length << " pos " << i + 1;
            EXPECT_EQ(chunk.high, want.high) << "length " << c.length << " pos " << i + 1;
            EXPECT_EQ(chunk.range_size, want.range_size) << "length " << c.length;
            EXPECT_EQ(chunk.bytes, want.bytes);
            // No chunk file exists yet, so nothing counts as already downloaded.
            EXPECT_EQ(chunk.local_size, 0U);
            EXPECT_EQ(chunk.save_path, dir.path / ("name-" + std::to_string(i + 1)));
        }
    }
}

TEST(ChunkIter, ResumesAfterTheBytesOnDisk) {
    // Length 6000: chunk k covers bytes 1000 (k - 1) to 1000 k - 1; the sixth sends high 6000.
    // A file longer than its range gives way to an empty one.
    const struct {
        std::uint8_t pos;
        std::size_t file_size;
        std::uint64_t low;
        std::string bytes;
        std::uint64_t local_size;
        bool file_kept;
    } cases[] = {
        {2, 40, 1040, "bytes=1040-1999", 40, true},
        {2, 0, 1000, "bytes=1000-1999", 0, true},
        {1, 1000, 1000, "bytes=1000-999", 1000, true},
        {3, 1001, 2000, "bytes=2000-2999", 0, false},
        {6, 999, 5999, "bytes=5999-6000", 999, true},
        {6, 1000, 5000, "bytes=5000-6000", 1000, true},
        {6, 1500, 5000, "bytes=5000-6000", 0, false},
    };
    for (const auto& c : cases) {
        const InstallBase base;
        const DownloadFolder dir = download_folder();
        const auto file = dir.path / ("name-" + std::to_string(c.pos));
        // Only chunk c.pos gets a file; the others are absent and start at their range's low.
        write_file(file, std::string(c.file_size, 'x'));
        const auto chunks = chunks_of(6000, dir);
        ASSERT_EQ(chunks.size(), 6U);
        const Chunk& chunk = chunks[c.pos - 1];
        const std::string label = "pos " + std::to_string(c.pos) + " with " +
                                  std::to_string(c.file_size) + " bytes on disk";
        // Traced for pos 2 with 40 bytes: low moves from 1000 to 1040 and the header starts there.
        // The sixth with 999 bytes moves to 5999 but keeps high 6000. With exactly 1000 bytes, pos
        // 1 gets low 1000 and the header bytes=1000-999, while the sixth keeps low 5000.
        EXPECT_EQ(chunk.low, c.low) << label;
        EXPECT_EQ(chunk.bytes, c.bytes) << label;
        EXPECT_EQ(chunk.local_size, c.local_size) << label;
        EXPECT_EQ(chunk.range_size, 1000U) << label;
        // Resuming never changes range_size; a chunk is complete only when its file holds exactly
        // range_size bytes.
        EXPECT_EQ(chunk.complete_on_disk(), c.file_size == 1000) << label;
        EXPECT_EQ(read_file(file).size(), c.file_kept ? c.file_size : 0) << label;
    }
}

TEST(ChunkIter, FolderAtAChunkFilesNameIsAnIoError) {
    const InstallBase base;
    const DownloadFolder dir = download_folder();
    // A non-empty directory sits where the second chunk's file goes.
    fs::create_directories(dir.path / "name-2" / "inner");
    auto iter = ChunkIter(6000, "name", dir);
    File file;
    // next_chunk fills the given File for each chunk in turn, so the first call succeeds with
    // name-1 and the second fails at name-2.
    ASSERT_TRUE(iter.next_chunk(file));
    const auto second = iter.next_chunk(file);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().display(), "IO error: Is a directory (os error 21)");
    // The failure leaves the directory and its contents in place.
    EXPECT_TRUE(fs::exists(dir.path / "name-2" / "inner"));
}

Url url(std::string_view text) {
    // A text that parse_url refuses fails the test and gives an empty Url.
    auto parsed = parse_url(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Url{};
}

TEST(ChunkName, HashesSchemeHostAndPathOnly) {
    // SipHash-1-3 values of "<scheme>://<host><path>" and 0xFF, taken from CPython's string
    // hash with PYTHONHASHSEED=0.
    EXPECT_EQ(chunk_name(url("http://example.com/pkg.zip")), "d078296f1048a8d9");
    EXPECT_EQ(chunk_name(url("http://[::1]/a/b.zip")), "bae254f9b0c2daec");
    // Written without leading zeros.
    EXPECT_EQ(chunk_name(url("http://h/600.zip")), "22dddd5cb85ea9");
    // Query, fragment, port, user info, letter case of scheme and host, and dot segments are
    // either normalised away by parse_url or not part of the hashed text, so each gives the same
    // name.
    for (const char* same :
         {"http://example.com/pkg.zip?token=1", "http://example.com/pkg.zip#part",
          "http://example.com:8080/pkg.zip", "http://user:pw@example.com/pkg.zip",
          "HTTP://EXAMPLE.com/pkg.zip", "http://example.com/dir/../pkg.zip"}) {
        EXPECT_EQ(chunk_name(url(same)), "d078296f1048a8d9") << same;
    }
    // A different scheme or host, or a path differing only in letter case, changes the name.
    for (const char* other : {"https://example.com/pkg.zip", "http://example.org/pkg.zip",
                              "http://example.com/Pkg.zip"}) {
        EXPECT_NE(chunk_name(url(other)), "d078296f1048a8d9") << other;
    }
}

// Fixed values for every field; only pos and save_path vary, and chunk_files overwrites the two
// sizes.
Chunk sample_chunk(std::uint8_t pos, const fs::path& save_path) {
    Chunk chunk;
    chunk.low = 1040;
    chunk.high = 1999;
    chunk.pos = pos;
    chunk.range_size = 1000;
    chunk.bytes = "bytes=1040-1999";
    chunk.local_size = 40;
    chunk.save_path = save_path;
    return chunk;
}

TEST(ChunkDebug, ListsTheFieldsInOrder) {
    // Strings print in quotes, with an inner quote escaped by a backslash.
    const Chunk chunk = sample_chunk(2, "/d/a\"b-2");
    EXPECT_EQ(chunk.debug(),
              "Chunk { low: 1040, high: 1999, pos: 2, range_size: 1000, "
              "bytes: \"bytes=1040-1999\", local_size: 40, save_path: \"/d/a\\\"b-2\" }");
    // Given in the order 2 then 1, the list's debug text shows chunk 1 first.
    const ChunkVec list({sample_chunk(2, "/d/x-2"), sample_chunk(1, "/d/x-1")});
    EXPECT_EQ(list.debug(), "ChunkVec { chunks: [" + sample_chunk(1, "/d/x-1").debug() + ", " +
                                sample_chunk(2, "/d/x-2").debug() + "] }");
    EXPECT_EQ(ChunkVec({}).debug(), "ChunkVec { chunks: [] }");
}

// Chunk files "c-1" .. "c-<n>" holding the first `on_disk` bytes of the given contents, each
// chunk's range as long as its content; listed out of order.
ChunkVec chunk_files(const fs::path& dir, const std::vector<std::string>& contents,
                     std::size_t on_disk = std::string::npos) {
    std::vector<Chunk> chunks;
    // Counts down from the last position, so the list is built in reverse order.
    for (std::size_t i = contents.size(); i-- > 0;) {
        const auto path = dir / ("c-" + std::to_string(i + 1));
        // substr clamps on_disk to the content length: the default npos keeps all of it and 0
        // leaves an empty file.
        const std::string kept = contents[i].substr(0, on_disk);
        write_file(path, kept);
        Chunk chunk = sample_chunk(static_cast<std::uint8_t>(i + 1), path);
        // range_size is the full content length while local_size is what was written, so a
        // shortened file makes an incomplete chunk; low, high and bytes keep sample_chunk's
        // values.
        chunk.range_size = contents[i].size();
        chunk.local_size = kept.size();
        chunks.push_back(std::move(chunk));
    }
    return ChunkVec(std::move(chunks));
}

std::vector<Chunk> listed(const ChunkVec& list) {
    // A copy of the chunks as with_chunks hands them to its callback, in the form
    // PackageJoin::begin takes.
    return list.with_chunks([](const std::vector<Chunk>& chunks) { return chunks; });
}

// Joins chunk files that are complete on disk into `package` in the folder, as a download
// that fetches nothing does.
Result<void> join_files(const ChunkVec& list, const DownloadFolder& folder,
                        const std::string& package = "pkg.zip") {
    auto join = PackageJoin::begin(listed(list), folder, package);
    // VELMORA_TRY returns begin's error unchanged, so failures of either step come back through
    // one Result.
    VELMORA_TRY(join);
    return merge_chunks(list, *join);
}

std::vector<std::string> six_contents() {
    // Five chunks of 100 bytes, 'a' to 'e', and a sixth of 103 bytes of 'f': 603 bytes in all, the
    // length MergeAndCheck gives its tracker.
    std::vector<std::string> contents;
    for (char c = 'a'; c < 'f'; ++c) {
        contents.emplace_back(100, c);
    }
    contents.emplace_back(103, 'f');
    return contents;
}

std::string joined(const std::vector<std::string>& contents, std::size_t count) {
    // The first count contents joined: what the package holds after a merge that stopped at chunk
    // count + 1.
    std::string all;
    for (std::size_t i = 0; i < count; ++i) {
        all += contents[i];
    }
    return all;
}

TEST(MergeChunks, JoinsTheChunkFilesInOrder) {
    const InstallBase base;
    const DownloadFolder dir = download_folder();
    const auto contents = six_contents();
    const ChunkVec list = chunk_files(dir.path, contents);
    // An older, longer package must not leave bytes behind.
    write_file(dir.path / "pkg.zip", std::string(2000, 'z'));
    ASSERT_TRUE(join_files(list, dir));
    const std::string merged = read_file(dir.path / "pkg.zip");
    // 5 × 100 + 103 = 603; none of the older 2000 bytes remain past the end.
    EXPECT_EQ(merged.size(), 603U);
    EXPECT_EQ(merged, joined(contents, 6));
}

// Appends `bytes` to the chunk's file and tells the join, as a transfer does.
void receive(PackageJoin& join, const Chunk& chunk, std::string_view bytes) {
    // The temporary ofstream opens in append mode and closes at the end of the statement, so
    // file_size below sees the appended bytes.
    std::ofstream(chunk.save_path, std::ios::binary | std::ios::app) << bytes;
    // The join is told the file's new total size, not the length of the piece.
    join.chunk_grown(chunk, fs::file_size(chunk.save_path));
}

TEST(MergeChunks, PiecesReceivedMeetTheBytesOnDiskInTheirPlaces) {
    // Each chunk file holds its first 30 bytes; the rest arrives in pieces, the chunks taking
    // turns and the last chunk first, while the bytes on disk are being copied.
    const InstallBase base;
    const DownloadFolder dir = download_folder();
    auto contents = six_contents();
    // Only chunk 2 keeps receiving after the first round; the others get their remaining 70 or 73
    // bytes at offset 30, because substr clamps to the end.
    contents[1] = std::string(70'000, 'L');
    const ChunkVec list = chunk_files(dir.path, contents, 30);
    auto join = PackageJoin::begin(listed(list), dir, "pkg.zip");
    ASSERT_TRUE(join) << join.error().debug();
    const auto chunks = listed(list);
    // Offsets run 30, 1027, 2024 and on in steps of 997 while below 70000; each round visits
    // chunks 6 down to 1 and skips those already fully sent.
    for (std::size_t offset = 30; offset < 70'000; offset += 997) {
        for (std::size_t i = chunks.size(); i-- > 0;) {
            if (offset < contents[i].size()) {
                receive(*join, chunks[i], std::string_view(contents[i]).substr(offset, 997));
            }
        }
    }
    // Each chunk's first 30 bytes come from disk and the rest from the received pieces; all must
    // land in their places in the package.
    const auto merged = merge_chunks(list, *join);
    ASSERT_TRUE(merged) << merged.error().debug();
    EXPECT_EQ(read_file(dir.path / "pkg.zip"), joined(contents, 6));
}

TEST(MergeChunks, MissingChunkFileStopsWithIoError) {
    const InstallBase base;
    const DownloadFolder dir = download_folder();
    const auto contents = six_contents();
    const ChunkVec list = chunk_files(dir.path, contents);
    // Chunks 1 to 3 are copied before c-4 is missed, and those 300 bytes stay in the package.
    fs::remove(dir.path / "c-4");
    const auto merged = join_files(list, dir);
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error().kind(), LauncherError::Kind::IOError);
    EXPECT_EQ(read_file(dir.path / "pkg.zip"), joined(contents, 3));
}

TEST(MergeChunks, UnreadableChunkFileStopsWithIoErrorInsteadOfJoiningLess) {
    const InstallBase base;
    const DownloadFolder dir = download_folder();
    const ChunkVec list = chunk_files(dir.path, six_contents());
    fs::remove(dir.path / "c-2");
    // A directory where c-2 was makes the read fail with EISDIR, and the merge reports it.
    fs::create_directory(dir.path / "c-2");
    const auto merged = join_files(list, dir);
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error().display(), "IO error: Is a directory (os error 21)");
}

TEST(MergeChunks, PackageThatCannotBeWrittenIsAnIoError) {
    // A package that may not grow past 150 bytes refuses the writes of the bytes on disk
    // before and of the pieces received alike.
    for (const std::size_t on_disk : {std::string::npos, std::size_t{0}}) {
        SCOPED_TRACE(on_disk);
        const InstallBase base;
        const DownloadFolder dir = download_folder();
        const auto contents = six_contents();
        const ChunkVec list = chunk_files(dir.path, contents, on_disk);
        // Created after the chunk files exist; each is at most 103 bytes, under the 150 limit, so
        // only the package reaches it.
        const testing::FileSizeLimit limit(150);
        auto join = PackageJoin::begin(listed(list), dir, "pkg.zip");
        ASSERT_TRUE(join) << join.error().debug();
        for (const auto& chunk : listed(list)) {
            // local_size marks where the bytes on disk end, so this is the rest of the chunk,
            // empty when all of it is on disk.
            receive(*join, chunk, contents[chunk.pos - 1].substr(chunk.local_size));
        }
        const auto merged = merge_chunks(list, *join);
        ASSERT_FALSE(merged);
        EXPECT_EQ(merged.error().display(), "IO error: File too large (os error 27)");
    }
}

TEST(MergeChunks, FolderAtThePackagesNameIsAnIoError) {
    const InstallBase base;
    const DownloadFolder dir = download_folder();
    // A non-empty directory sits where the package file goes.
    fs::create_directories(dir.path / "pkg.zip" / "inner");
    const auto merged = join_files(chunk_files(dir.path, six_contents()), dir);
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error().display(), "IO error: Is a directory (os error 21)");
}

TEST(MergeChunks, AbandonedJoinLeavesNoPackage) {
    const InstallBase base;
    const DownloadFolder dir = download_folder();
    const ChunkVec list = chunk_files(dir.path, six_contents(), 50);
    auto join = PackageJoin::begin(listed(list), dir, "pkg.zip");
    ASSERT_TRUE(join) << join.error().debug();
    // abandon removes the package that begin started but keeps the chunk files and their 50 bytes
    // each.
    join->abandon();
    EXPECT_FALSE(fs::exists(dir.path / "pkg.zip"));
    EXPECT_EQ(read_file(dir.path / "c-6"), std::string(50, 'f'));
}

TEST(RemoveChunkFiles, DeletesWhatExists) {
    // The InstallBase itself serves as the chunk files' folder, through path() and operator/.
    const InstallBase dir;
    const ChunkVec list = chunk_files(dir.path(), six_contents());
    fs::remove(dir / "c-2");
    // A file already gone counts as removed, so a second run over the same list also succeeds.
    ASSERT_TRUE(remove_chunk_files(list));
    for (int pos = 1; pos <= 6; ++pos) {
        EXPECT_FALSE(fs::exists(dir / ("c-" + std::to_string(pos)))) << pos;
    }
    EXPECT_TRUE(remove_chunk_files(list)) << "already gone";
}

TEST(RemoveChunkFiles, FailedDeletionStopsTheWalk) {
    const InstallBase dir;
    const ChunkVec list = chunk_files(dir.path(), six_contents());
    fs::remove(dir / "c-3");
    // c-3 becomes a directory holding a file, so it cannot be deleted as a file; c-1 was removed
    // before the walk stopped, and c-4 was not reached.
    write_file(dir / "c-3" / "blocker", "x");
    const auto removed = remove_chunk_files(list);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind(), LauncherError::Kind::IOError);
    EXPECT_FALSE(fs::exists(dir / "c-1"));
    EXPECT_TRUE(fs::exists(dir / "c-4"));
}

// The download folder a link to a folder of the player's, whose files have the chunk files'
// and the package's names: what would be deleted there stays, the removal fails, and the folder
// is never opened for a download.
TEST(ChunkRemovals, NeverReachThroughALinkedDownloadFolder) {
    const InstallBase base;
    const fs::path mine = base.root() / "Documents";
    const fs::path download = base / "Caches" / "Download";
    fs::create_directories(mine);
    fs::create_directories(download.parent_path());
    // The download folder's path, Caches/Download, becomes a symbolic link to Documents under the
    // root.
    fs::create_symlink(mine, download);
    const std::vector<std::string> contents(6, std::string(1000, 'm'));
    // write_file follows the link, so these files land in Documents.
    const ChunkVec list = chunk_files(download, contents);
    write_file(download / "pkg.zip", "my archive");

    // Removal fails with ELOOP at the first chunk file, c-1, instead of following the link.
    const auto removed = remove_chunk_files(list);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().display(), "IO error: " + (download / "c-1").string() +
                                             ": Too many levels of symbolic links (os error 40)");

    // Opening the download folder fails the same way, so this folder cannot be used for a
    // download.
    const auto opened = open_download_dir();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().display(), "IO error: " + download.string() +
                                            ": Too many levels of symbolic links (os error 40)");

    // Every file in Documents keeps its contents.
    for (int pos = 1; pos <= 6; ++pos) {
        EXPECT_EQ(read_file(mine / ("c-" + std::to_string(pos))), contents[0]) << pos;
    }
    EXPECT_EQ(read_file(mine / "pkg.zip"), "my archive");
}

class MergeAndCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // The tracker starts at 10 of 603 bytes: a success shows as position 603, and a failure
        // leaves it at 10.
        tracker_.set_length(603);
        tracker_.inc(10);
    }

    // Fields initialise in declaration order: base_ must exist before download_folder opens its
    // folder, and dir_ and contents_ before list_ writes the chunk files.
    const InstallBase base_;
    const DownloadFolder dir_ = download_folder();
    const std::vector<std::string> contents_ = six_contents();
    const ChunkVec list_ = chunk_files(dir_.path, contents_);
    ProgressTracker tracker_;

    Result<ChunkVec> check(const std::string& expected) {
        auto join = PackageJoin::begin(listed(list_), dir_, "pkg.zip");
        VELMORA_TRY(join);
        // Each call begins a new join over the same list and hands it to merge_and_check by move.
        return merge_and_check(list_, std::move(join).value(), expected, tracker_);
    }
};

TEST_F(MergeAndCheck, MatchingHashFinishesAndCleansUp) {
    write_file(base_ / "expected", joined(contents_, 6));
    // file_hash over a separate file holding the same 603 bytes gives the hash the package must
    // match.
    const auto expected = file_hash(base_ / "expected");
    ASSERT_TRUE(expected);
    const auto checked = check(*expected);
    ASSERT_TRUE(checked) << checked.error().debug();
    EXPECT_EQ(tracker_.position(), 603U);
    EXPECT_EQ(read_file(dir_.path / "pkg.zip"), joined(contents_, 6));
    EXPECT_FALSE(fs::exists(dir_.path / "c-1"));
    EXPECT_FALSE(fs::exists(dir_.path / "c-6"));
    // The list comes back unchanged.
    EXPECT_EQ(checked->debug(), list_.debug());
}

// Joined again, the same chunk files would fail the same way: they go with the package.
TEST_F(MergeAndCheck, MismatchRemovesThePackageAndItsChunkFilesAndNamesTheExpectedHash) {
    write_file(base_ / "expected", joined(contents_, 6));
    // An upper-cased copy of the right hash fails, so the comparison is case-sensitive; the second
    // string is another hash that does not match.
    auto upper = file_hash(base_ / "expected").value();
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const std::string& expected : {upper, std::string("d41d8cd98f00b204e9800998ecf8427e")}) {
        // The previous round removed the chunk files, so they are written again each time.
        chunk_files(dir_.path, contents_);
        const auto checked = check(expected);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().display(), "SHA sum mismatch: " + expected);
        EXPECT_EQ(tracker_.position(), 10U);
        // The folder is left empty: the package and every chunk file are gone.
        EXPECT_TRUE(testing::names_in(dir_.path).empty());
    }
}

TEST_F(MergeAndCheck, FailedMergeGivesItsOwnErrorNotAMismatch) {
    // The hash waits for the merge; a merge that stops early must not leave it waiting.
    fs::remove(dir_.path / "c-4");
    const auto checked = check("0000000000000000");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind(), LauncherError::Kind::IOError);
    // Chunk files stay after a merge failure, unlike after a mismatch.
    EXPECT_TRUE(fs::exists(dir_.path / "c-1"));
}

TEST_F(MergeAndCheck, EmptyListGivesAnEmptyPackage) {
    // An empty list and a join over no chunks still create the package, as a zero-byte file.
    const auto checked = merge_and_check(
        ChunkVec({}), PackageJoin::begin({}, dir_, "pkg.zip").value(), kEmptyXxh64, tracker_);
    ASSERT_TRUE(checked) << checked.error().debug();
    EXPECT_TRUE(fs::exists(dir_.path / "pkg.zip"));
    EXPECT_EQ(fs::file_size(dir_.path / "pkg.zip"), 0U);
}

}  // namespace
}  // namespace velmora
