#include "util/file_hash.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "test_data.hpp"
#include "testing/files.hpp"
#include "testing/temp_dir.hpp"
#include "util/siphash.hpp"

namespace velmora {
namespace {

using testing::noise;
using testing::TempDir;
using testing::write_file;

// The digest that the xxHash command-line tool prints for the file (XXH64).
std::string xxhsum(const std::filesystem::path& file) {
    const std::string command = "xxhsum -H1 '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    char digest[17] = {};
    const bool read = pipe != nullptr && std::fscanf(pipe, "%16s", digest) == 1;
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    return read ? digest : "<xxhsum failed>";
}

TEST(FileHash, AgreesWithXxhsumAroundTheReadSize) {
    const TempDir dir;
    for (const std::size_t size : {0, 1, 12'287, 12'288, 12'289, 3 * 12'288 + 5, 1'048'579}) {
        const auto file = dir / ("f" + std::to_string(size));
        write_file(file, noise(size, static_cast<std::uint32_t>(size)));
        const auto hash = file_hash(file);
        ASSERT_TRUE(hash) << hash.error().debug();
        EXPECT_EQ(*hash, xxhsum(file)) << size << " bytes";
    }
}

TEST(FileHash, DigestBelowTwoToTheSixtyKeepsSixteenDigits) {
    const TempDir dir;
    std::string content;
    for (unsigned i = 0; XXH64(content.data(), content.size(), 0) >> 60 != 0; ++i) {
        content = std::to_string(i);
    }
    write_file(dir / "small", content);
    const auto hash = file_hash(dir / "small");
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->size(), 16U);
    EXPECT_EQ(hash->front(), '0');
    EXPECT_EQ(*hash, xxhsum(dir / "small"));
}

TEST(FileHash, MissingFileIsAnIoError) {
    const TempDir dir;
    const auto hash = file_hash(dir / "absent");
    ASSERT_FALSE(hash);
    EXPECT_EQ(hash.error().kind(), LauncherError::Kind::IOError);
    EXPECT_EQ(hash.error().display(), "IO error: No such file or directory (os error 2)");
}

TEST(FileHash, ReadFailureIsAnIoErrorNotTheHashOfWhatWasRead) {
    const TempDir dir;
    const auto hash = file_hash(dir.path());  // opens, but every read fails
    ASSERT_FALSE(hash) << *hash;
    EXPECT_EQ(hash.error().display(), "IO error: Is a directory (os error 21)");
}

// Appends `pieces` to `file` one at a time, telling `growth` after each, with a pause that
// lets a reader catch up with the end of what is written; then marks the growth done.
void write_growing(const std::filesystem::path& file, const std::vector<std::string>& pieces,
                   FileGrowth& growth) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    std::uint64_t length = 0;
    for (const auto& piece : pieces) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        out << piece << std::flush;
        length += piece.size();
        growth.grown_to(length);
    }
    growth.done();
}

TEST(FileHash, FollowsAWriterUntilItIsDone) {
    // Pieces around the buffer size, as the merge writes the package that the hash reads.
    const std::vector<std::string> pieces = {noise(300'001, 1), noise(1'048'576, 2), "",
                                             noise(12'288, 3), noise(7, 4)};
    const TempDir dir;
    const auto file = dir / "growing";
    write_file(file, "");
    auto read = open_file(file, File::Mode::Read);
    ASSERT_TRUE(read);
    FileGrowth growth;
    std::thread writer([&] { write_growing(file, pieces, growth); });
    const auto hash = file_hash(*read, &growth);
    writer.join();
    ASSERT_TRUE(hash) << hash.error().debug();
    EXPECT_EQ(*hash, xxhsum(file));
}

TEST(VerifyFileHash, MatchesOnlyTheExactText) {
    const TempDir dir;
    write_file(dir / "pkg", "package bytes");
    const std::string right = xxhsum(dir / "pkg");
    std::string upper = right;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    ASSERT_NE(upper, right) << "pick content whose digest has a letter";
    const struct {
        std::string expected;
        bool matches;
    } cases[] = {
        {right, true},        {upper, false},           {right + " ", false},
        {" " + right, false}, {right.substr(1), false}, {"d41d8cd98f00b204e9800998ecf8427e", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto file = open_file(dir / "pkg", File::Mode::Read);
        ASSERT_TRUE(file);
        const auto matches = verify_file_hash(*file, c.expected);
        ASSERT_TRUE(matches);
        EXPECT_EQ(*matches, c.matches) << '"' << c.expected << '"';
    }
}

TEST(SipHash13, KnownValuesWithTheZeroKey) {
    using namespace std::string_view_literals;
    // Values that CPython's string hash (SipHash-1-3, zero key under PYTHONHASHSEED=0) gives
    // for the same bytes: a tail only, two whole blocks, and blocks with a tail.
    EXPECT_EQ(siphash13("abc\xFF"sv), 0xef09e0f4895a251dULL);
    EXPECT_EQ(siphash13("0123456789abcdef"sv), 0x1d42b30f7e060c24ULL);
    EXPECT_EQ(siphash13("scheme://host.example/path/to/file.zip\xFF"sv), 0x90b64c7dd7b5184eULL);
}

}  // namespace
}  // namespace velmora
