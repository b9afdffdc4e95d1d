#include "async_client/downloader.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/logger.hpp"
#include "scripted_server.hpp"
#include "test_data.hpp"
#include "testing/devservice.hpp"
#include "testing/files.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"
#include "util/file_hash.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::noise;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Each entry below `folder` (but those named in `left_out` in it) by its path from there: what
// it is (a link's target, "fifo", or a file's length and a hash of its bytes) and its inode.
std::map<std::string, std::pair<std::string, ino_t>> files_below(
    const fs::path& folder, const std::set<std::string>& left_out = {}) {
    std::map<std::string, std::pair<std::string, ino_t>> found;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path path = it->path();
        if (it.depth() == 0 && left_out.count(path.filename().string()) != 0) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        const std::string what = S_ISLNK(info.st_mode)    ? "-> " + fs::read_symlink(path).string()
                                 : S_ISFIFO(info.st_mode) ? std::string("fifo")
                                 : S_ISREG(info.st_mode)
                                     ? fmt::format("{} bytes of hash {:x}", info.st_size,
                                                   std::hash<std::string>{}(read_file(path)))
                                     : std::string("folder");
        found[fs::relative(path, folder).string()] = {what, info.st_ino};
    }
    return found;
}

// A regular file with no other name.
bool is_own_file(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

TEST(RetryPolicy, DelaysGrowTenfoldUpToTheCap) {
    const RetryPolicy policy;
    const std::vector<std::chrono::milliseconds> expected = {10ms, 100ms, 1s,   10s,  100s,
                                                             600s, 600s,  600s, 600s, 600s};
    for (unsigned retry = 1; retry <= expected.size(); ++retry) {
        EXPECT_EQ(policy.delay(retry), expected[retry - 1]) << "retry " << retry;
    }
    EXPECT_EQ(policy.max_retries, 10U);
}

// Each test gets its own install base (through XDG_CONFIG_HOME and the install path file) and
// a freshly reset package server that serves the files of one folder.
class Download : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new TempDir();
        server_ = new testing::DevService("package-server.js", {"--root", root_->path().string()});
    }
    static void TearDownTestSuite() {
        delete server_;
        delete root_;
    }

    void SetUp() override {
        ASSERT_FALSE(server_->url().empty()) << "tools/devservices/package-server.js did not start";
        server_->control("/__control/reset", json::object());
        fs::create_directories(home_ / "base");
        write_file(home_ / "config" / "elauncher" / ".install_path.txt", (home_ / "base").string());
        env_.set("XDG_CONFIG_HOME", (home_ / "config").string());
        options_.piece_limit = 5s;
        options_.retry.first_delay = 1ms;
        options_.retry.max_delay = 4ms;
    }

    // Serves `content` as /<name>; returns its URL.
    std::string serve(const std::string& name, const std::string& content) {
        write_file(root_->path() / name, content);
        return server_->url() + "/" + name;
    }
    void fault(const json& settings) const {
        const json faults = server_->control("/__control/faults", settings);
        ASSERT_TRUE(faults.is_array()) << faults.dump();
    }
    json requests() const { return server_->control("/__control/requests"); }
    std::vector<std::string> ranges() const {
        std::vector<std::string> all;
        for (const auto& entry : requests()) {
            all.push_back(entry["range"].is_string() ? entry["range"].get<std::string>() : "-");
        }
        std::sort(all.begin(), all.end());
        return all;
    }
    fs::path download_folder() const { return home_ / "base" / "Caches" / "Download"; }
    std::vector<fs::path> chunk_files() const {
        std::vector<fs::path> files;
        if (fs::exists(download_folder())) {
            for (const auto& entry : fs::directory_iterator(download_folder())) {
                if (entry.path().extension() != ".zip") {
                    files.push_back(entry.path());
                }
            }
        }
        return files;
    }
    // The chunk files of a download of `url` are this path, "-" and their number.
    std::string chunk_base(const std::string& url) const {
        return (download_folder() / chunk_name(parse_url(url).value())).string();
    }
    // Leaves what an earlier download of `url` would have left: for each chunk number, the
    // first `kept` bytes of that chunk's range of `content` in its chunk file.
    void place_chunks(const std::string& url, const std::string& content,
                      const std::map<int, std::size_t>& kept) const {
        const std::size_t size = content.size() / 6;
        for (const auto& [pos, bytes] : kept) {
            const std::size_t first = (pos - 1) * size;
            const std::size_t range = pos == 6 ? content.size() - first : size;
            write_file(fmt::format("{}-{}", chunk_base(url), pos),
                       content.substr(first, std::min(bytes, range)));
        }
    }
    std::string hash_of(const std::string& content) const {
        write_file(home_ / "expected", content);
        return file_hash(home_ / "expected").value();
    }
    Result<ChunkVec> download(const std::string& url, std::uint64_t length, const std::string& hash,
                              const std::string& version = "1.2.0") {
        return download_package(tracker_, url, length, hash, version, options_);
    }

    static TempDir* root_;
    static testing::DevService* server_;
    const TempDir home_;
    testing::ScopedEnv env_;
    DownloadOptions options_;
    ProgressTracker tracker_;
};

TempDir* Download::root_ = nullptr;
testing::DevService* Download::server_ = nullptr;

TEST_F(Download, FetchesSixRangesAndLeavesTheCheckedPackage) {
    const std::string content = noise(600'007, 1);
    const auto url = serve("pkg.zip", content);
    const auto result = download(url, content.size(), hash_of(content), " 1.2.0 ");
    ASSERT_TRUE(result) << result.error().debug();
    EXPECT_EQ(read_file(download_folder() / "1.2.0.zip"), content);
    EXPECT_TRUE(chunk_files().empty());
    EXPECT_EQ(tracker_.length(), content.size());
    EXPECT_EQ(tracker_.position(), content.size());
    EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=0-100000", "bytes=100001-200001",
                                                  "bytes=200002-300002", "bytes=300003-400003",
                                                  "bytes=400004-500004", "bytes=500005-600007"}));
    for (const auto& entry : requests()) {
        EXPECT_EQ(entry["status"], 206);
        EXPECT_EQ(entry["path"], "/pkg.zip");
    }
    result->with_chunks([](const std::vector<Chunk>& chunks) {
        ASSERT_EQ(chunks.size(), 6U);
        EXPECT_EQ(chunks.front().pos, 1);
        EXPECT_EQ(chunks.back().pos, 6);
    });
}

TEST_F(Download, PackageOfFewBytesIsOneRange) {
    const auto url = serve("tiny.zip", "12345");
    const auto result = download(url, 5, hash_of("12345"));
    ASSERT_TRUE(result) << result.error().debug();
    EXPECT_EQ(read_file(download_folder() / "1.2.0.zip"), "12345");
    EXPECT_EQ(ranges(), std::vector<std::string>{"bytes=0-5"});
}

TEST_F(Download, PackageWithTheExpectedHashIsNotFetchedAgain) {
    const std::string content = noise(6'000, 2);
    const auto url = serve("pkg.zip", content);
    write_file(download_folder() / "1.2.0.zip", content);
    const auto result = download(url, content.size(), hash_of(content));
    ASSERT_TRUE(result) << result.error().debug();
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(tracker_.position(), content.size());
    result->with_chunks([](const std::vector<Chunk>& chunks) { EXPECT_EQ(chunks.size(), 6U); });
}

// A run that ended between the join and the chunk files' removal leaves both; the next
// download finds the finished package and removes the chunk files.
TEST_F(Download, ChunkFilesBesideAFinishedPackageAreRemoved) {
    const std::string content = noise(6'000, 14);
    const auto url = serve("pkg.zip", content);
    place_chunks(url, content, {{1, 1000}, {2, 1000}, {3, 1000}, {4, 1000}, {5, 1000}, {6, 1000}});
    write_file(download_folder() / "1.2.0.zip", content);

    const auto result = download(url, content.size(), hash_of(content));
    ASSERT_TRUE(result) << result.error().debug();
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(chunk_files().empty());
    EXPECT_EQ(read_file(download_folder() / "1.2.0.zip"), content);
    result->with_chunks([](const std::vector<Chunk>& chunks) {
        ASSERT_EQ(chunks.size(), 6U);
        EXPECT_TRUE(chunks.back().complete_on_disk());
    });
}

TEST_F(Download, PackageWithAnotherHashIsReplaced) {
    const std::string content = noise(6'000, 3);
    const auto url = serve("pkg.zip", content);
    write_file(download_folder() / "1.2.0.zip", "stale package");
    const auto result = download(url, content.size(), hash_of(content));
    ASSERT_TRUE(result) << result.error().debug();
    EXPECT_EQ(read_file(download_folder() / "1.2.0.zip"), content);
    EXPECT_EQ(requests().size(), 6U);
}

TEST_F(Download, ChunkFilesOnDiskAreNotFetchedAgain) {
    const std::string content = noise(6'000, 4);
    const auto url = serve("pkg.zip", content);
    // Chunk 1 whole, the first 40 bytes of chunk 2, nothing of the others.
    place_chunks(url, content, {{1, 1000}, {2, 40}});

    const auto result = download(url, content.size(), hash_of(content));
    ASSERT_TRUE(result) << result.error().debug();
    EXPECT_EQ(read_file(download_folder() / "1.2.0.zip"), content);
    EXPECT_EQ(ranges(),
              (std::vector<std::string>{"bytes=1040-1999", "bytes=2000-2999", "bytes=3000-3999",
                                        "bytes=4000-4999", "bytes=5000-6000"}));
}

TEST_F(Download, TransientFaultsAreRetriedFromTheBytesOnDisk) {
    const struct {
        json fault;
        LauncherError::Kind first_error;
        std::string display;
    } cases[] = {
        {{{"kind", "stall"}, {"ms", 3000}, {"afterBytes", 65536}, {"count", 1}},
         LauncherError::Kind::ReadTimeOut,
         "Network error: deadline has elapsed"},
        {{{"kind", "cut"}, {"afterBytes", 65536}, {"count", 1}},
         LauncherError::Kind::NetError,
         "Network error: transfer closed with 134464 bytes remaining to read"},
    };
    const std::string content = noise(1'200'000, 5);
    const auto url = serve("pkg.zip", content);
    options_.piece_limit = 300ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        fs::remove_all(download_folder());
        server_->control("/__control/reset", json::object());
        fault(c.fault);

        options_.retry.max_retries = 0;
        const auto failed = download(url, content.size(), hash_of(content));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind(), c.first_error);
        EXPECT_EQ(failed.error().display(), c.display);

        options_.retry.max_retries = 10;
        const auto result = download(url, content.size(), hash_of(content));
        ASSERT_TRUE(result) << result.error().debug();
        EXPECT_EQ(read_file(download_folder() / "1.2.0.zip"), content);
        // The failed attempt's six requests, then the rest of each chunk it left unfinished
        // (on a slow machine the fault's end may cut others short too): the faulted chunk's
        // from the bytes it held.
        const json log = requests();
        ASSERT_GT(log.size(), 6U) << log.dump();
        const auto faulted = std::find_if(log.begin(), log.end(),
                                          [](const json& e) { return !e["fault"].is_null(); });
        ASSERT_NE(faulted, log.end());
        const auto resumed = std::find_if(log.begin() + 6, log.end(), [&](const json& e) {
            return e["end"] == (*faulted)["end"];
        });
        ASSERT_NE(resumed, log.end()) << log.dump();
        EXPECT_EQ((*resumed)["start"], (*faulted)["start"].get<std::uint64_t>() + 65536);
    }
}

TEST_F(Download, NetworkFailureOnEveryAttemptEndsAfterTenRetries) {
    const std::string content = noise(6'000, 6);
    const auto url = serve("pkg.zip", content);
    fault({{"kind", "cut"}, {"afterBytes", 0}});
    const auto result = download(url, content.size(), hash_of(content));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), LauncherError::Kind::NetError);
    EXPECT_EQ(requests().size(), 11U * 6U);
}

TEST_F(Download, HttpErrorStatusFailsWithoutRetry) {
    const std::string content = noise(6'000, 7);
    const auto url = serve("pkg.zip", content);
    const struct {
        int status;
        std::string display;
    } cases[] = {
        {416,
         "custom error HTTP status client error (416 Range Not Satisfiable) for url (" + url + ")"},
        {503,
         "custom error HTTP status server error (503 Service Unavailable) for url (" + url + ")"},
    };
    for (const auto& c : cases) {
        fs::remove_all(download_folder());
        server_->control("/__control/reset", json::object());
        fault({{"kind", "status"}, {"status", c.status}, {"count", 1}});
        const auto result = download(url, content.size(), hash_of(content));
        ASSERT_FALSE(result) << c.status;
        EXPECT_EQ(result.error().display(), c.display);
        EXPECT_EQ(requests().size(), 6U) << c.status;
        EXPECT_FALSE(fs::exists(download_folder() / "1.2.0.zip"));
    }
}

// Neither the package nor its chunk files can ever match: they are removed, and once the
// server sends the right bytes, the next download fetches every chunk again and succeeds.
TEST_F(Download, HashMismatchRemovesItsFilesAndIsNotRetried) {
    const std::string content = noise(6'000, 8);
    const std::string wrong = noise(6'000, 16);
    const auto url = serve("pkg.zip", wrong);
    const std::string hash = hash_of(content);
    const auto result = download(url, content.size(), hash);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "SHA sum mismatch: " + hash);
    EXPECT_EQ(requests().size(), 6U);
    EXPECT_TRUE(chunk_files().empty());
    EXPECT_FALSE(fs::exists(download_folder() / "1.2.0.zip"));

    serve("pkg.zip", content);
    server_->control("/__control/reset", json::object());
    const auto again = download(url, content.size(), hash);
    ASSERT_TRUE(again) << again.error().debug();
    EXPECT_EQ(requests().size(), 6U);
    EXPECT_EQ(read_file(download_folder() / "1.2.0.zip"), content);
}

// An answer that does not hold the chunk's own bytes from its first byte on is refused with its
// cause before any of it lands in a chunk file; once the server is fixed, the next download
// fetches the chunks and its package matches.
TEST_F(Download, AnswersThatMissTheChunksFirstByteAreRefused) {
    const std::string content = noise(6'000, 9);
    const auto url = serve("pkg.zip", content);
    const struct {
        json fault;
        std::string display;
        std::size_t requests;
    } cases[] = {
        // Chunk 1 takes its range from the whole file and is cut at its end, a broken stream
        // that is retried; the retry asks for the other five only.
        {{{"kind", "ignore-range"}},
         "custom error the answer to bytes=1000-1999 starts at byte 0 instead of 1000 (HTTP 200) "
         "for url (" +
             url + ")",
         11},
        {{{"kind", "gzip"}},
         "custom error the answer to bytes=0-999 is content-encoded (gzip) for url (" + url + ")",
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        fs::remove_all(download_folder());
        server_->control("/__control/reset", json::object());
        fault(c.fault);
        const auto refused = download(url, content.size(), hash_of(content));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().display(), c.display);
        EXPECT_EQ(requests().size(), c.requests);

        server_->control("/__control/reset", json::object());
        const auto result = download(url, content.size(), hash_of(content));
        ASSERT_TRUE(result) << result.error().debug();
        EXPECT_EQ(read_file(download_folder() / "1.2.0.zip"), content);
    }
}

TEST_F(Download, RefusedArgumentsEndBeforeAnyRequest) {
    const std::string dir_url = server_->url() + "/dir/";
    const struct {
        std::string url;
        std::uint64_t length;
        std::string display;
        std::string version = "1.2.0";
    } cases[] = {
        {"not a url", 10, "URL parsing error: relative URL without a base"},
        {"http://[::1/pkg.zip", 10, "URL parsing error: invalid IPv6 address"},
        {"mailto:someone@example.com", 10, "URL parsing error: URL has no host"},
        {server_->url() + "/pkg.zip", 0, "Content length is 0"},
        {dir_url, 10, "No filename in url " + dir_url},
        {server_->url() + "/pkg.zip", 10, "custom error version is not a file name: ../escape",
         " ../escape "},
        {server_->url() + "/pkg.zip", 10, "custom error version is not a file name: ..\\x",
         "..\\x"},
        {server_->url() + "/pkg.zip", 10, "custom error version is not a file name: 1.0:2",
         "1.0:2"},
        {server_->url() + "/pkg.zip", 10, "custom error version is not a file name: ..", " .. "},
        {server_->url() + "/pkg.zip", 10, "custom error version is not a file name: .", "."},
    };
    for (const auto& c : cases) {
        const auto result = download(c.url, c.length, "0000000000000000", c.version);
        ASSERT_FALSE(result) << c.url;
        EXPECT_EQ(result.error().display(), c.display);
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(Download, UnremovablePackageIsAnIoError) {
    const std::string content = noise(6'000, 10);
    const auto url = serve("pkg.zip", content);
    write_file(download_folder() / "1.2.0.zip" / "blocker", "x");
    const auto result = download(url, content.size(), hash_of(content));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), LauncherError::Kind::IOError);
    EXPECT_TRUE(requests().empty());
}

// Caches or Caches/Download a link to a folder of the player's that holds files of a chunk's
// name: the download ends before any request, naming the linked folder, and nothing in the
// player's folder is written, made or deleted.
TEST_F(Download, ALinkedDownloadFolderIsNeverWrittenThrough) {
    const std::string content = noise(6'000, 15);
    const auto url = serve("pkg.zip", content);
    const fs::path mine = home_ / "Documents";
    for (const fs::path& linked : {fs::path("Caches") / "Download", fs::path("Caches")}) {
        SCOPED_TRACE(linked.string());
        fs::remove_all(home_ / "base" / "Caches");
        fs::remove_all(mine);
        const std::string chunk = chunk_name(parse_url(url).value()) + "-2";
        write_file(mine / chunk, "my notes");
        write_file(mine / "Download" / chunk, "my notes");
        const auto before = files_below(mine);
        fs::create_directories((home_ / "base" / linked).parent_path());
        fs::create_symlink(mine, home_ / "base" / linked);

        const auto result = download(url, content.size(), hash_of(content));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().display(),
                  "IO error: " + (home_ / "base" / linked).string() +
                      ": Too many levels of symbolic links (os error 40)");
        EXPECT_EQ(files_below(mine), before);
        EXPECT_TRUE(requests().empty());
    }
}

// What stands at a chunk file's or the package's name that is not a file of the download
// folder's own is never opened, written through or waited on: it gives way to a new file, the
// chunk is fetched from its first byte, and the package ends byte for byte right, a file of
// its own. The files it named outside keep their bytes and their identity. A chunk file of
// the folder's own is resumed from the bytes it holds.
TEST_F(Download, WhatStandsAtAChunkOrThePackageNameIsNeverWrittenThrough) {
    const std::string content = noise(6'000, 13);
    const auto url = serve("pkg.zip", content);
    const std::string chunk = chunk_base(url) + "-2";  // bytes 1000 to 1999
    const fs::path package = download_folder() / "1.2.0.zip";
    const fs::path outside = home_ / "outside";
    const std::string first_bytes = content.substr(1000, 40);
    const auto fifo = [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); };
    const auto symlink_to = [&](const fs::path& at) { fs::create_symlink(outside, at); };
    const auto hard_link_to = [&](const fs::path& at) { fs::create_hard_link(outside, at); };
    const auto dangling = [&](const fs::path& at) { fs::create_symlink(home_ / "nothing", at); };
    // A download with `make` done at `at` and the outside file holding `bytes`: chunk 2 is
    // asked for from the byte `range` gives.
    const auto check = [&](const fs::path& at, const std::function<void(const fs::path&)>& make,
                           const std::string& bytes, const std::string& range) {
        fs::remove_all(download_folder());
        server_->control("/__control/reset", json::object());
        fs::create_directories(download_folder());
        write_file(outside, bytes);
        make(at);
        const auto outside_before = files_below(home_.path(), {"base", "expected"});

        const auto result = download(url, content.size(), hash_of(content));
        ASSERT_TRUE(result) << result.error().debug();
        EXPECT_EQ(read_file(package), content);
        EXPECT_TRUE(is_own_file(package));
        EXPECT_TRUE(chunk_files().empty());
        EXPECT_EQ(files_below(home_.path(), {"base", "expected"}), outside_before);
        const auto asked = ranges();
        EXPECT_NE(std::find(asked.begin(), asked.end(), range), asked.end())
            << ::testing::PrintToString(asked);
    };
    const struct {
        const char* what;
        fs::path at;
        std::string outside;
    } places[] = {
        // Bytes that a resumed chunk would be appended to.
        {"the chunk's name", chunk, first_bytes},
        // Even the package's right bytes are not taken through a link.
        {"the package's name", package, content},
    };
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
    } things[] = {
        {"a FIFO", fifo},
        {"a link to the outside file", symlink_to},
        {"a hard link to the outside file", hard_link_to},
        {"a dangling link", dangling},
    };
    for (const auto& place : places) {
        for (const auto& thing : things) {
            SCOPED_TRACE(std::string(thing.what) + " at " + place.what);
            check(place.at, thing.make, place.outside, "bytes=1000-1999");
        }
    }
    SCOPED_TRACE("a chunk file of its own");
    check(
        chunk, [&](const fs::path& at) { write_file(at, first_bytes); }, first_bytes,
        "bytes=1040-1999");
}

TEST_F(Download, WritesItsStepsToTheLog) {
    const TempDir logs;
    log::init_logger(logs.path(), "launcher.log", log::Level::Debug, false);
    const std::string content = noise(6'000, 12);
    const auto url = serve("pkg.zip", content);
    ASSERT_FALSE(download(url, content.size(), "wrong hash"));
    place_chunks(url, content, {{1, 1000}, {2, 40}, {4, 1000}, {5, 1000}, {6, 1000}});
    const std::string base = chunk_base(url);
    fault({{"kind", "status"}, {"status", 503}});
    ASSERT_FALSE(download(url, content.size(), hash_of(content)));

    const std::string text = read_file(logs / "launcher.log");
    const std::vector<std::string> lines = {
        "] File size: 0MB\n",
        "] --pos1 0  1000 5999\n",
        "] local_size: 40 delta: 1040 pre_low: 1000, low: 2000 chunk_size: 1000 high: 1999\n",
        "] --pos2 1040  2000 5999\n",
        "] range infoChunk { low: 1040, high: 1999, pos: 2, range_size: 1000, bytes: "
        "\"bytes=1040-1999\", local_size: 40, save_path: \"" +
            base + "-2\" }\n",
        "] local size: 1000 low: 1000\n",
        "] ChunkVec { chunks: [Chunk { low: 0, high: 999, pos: 1,",
        "] the chunk Chunk { low: 5000, high: 6000, pos: 6,",
        "]  some error SHA256MisMatch(\"wrong hash\")\n",
        "]  some error Custom(\"HTTP status server error (503 Service Unavailable) for url (" +
            url + ")\")\n",
    };
    for (const auto& line : lines) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

// The bytes of `content` that a ranged request asks for, and the head of a 206 answer for them
// up to its last header (the blank line and the length are the answer's).
struct AskedRange {
    std::string bytes;
    std::string head;
};

AskedRange asked_range(const std::string& request, const std::string& content) {
    const std::size_t at = request.find("Range: bytes=");
    EXPECT_NE(at, std::string::npos) << request;
    const std::size_t first = std::stoull(request.substr(at + 13));
    const std::size_t last = std::min<std::size_t>(
        std::stoull(request.substr(request.find('-', at + 13) + 1)), content.size() - 1);
    return {content.substr(first, last - first + 1),
            fmt::format("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes {}-{}/{}\r\n", first,
                        last, content.size())};
}

std::string length_header(std::size_t length) {
    return fmt::format("Content-Length: {}\r\n", length);
}

// Answers each ranged request with its range of `content` followed by more bytes: `extra` of
// them under a Content-Length that counts them, or, with `endless`, until the client leaves.
testing::ScriptedServer::Answer overlong_ranges(const std::string& content, std::size_t extra,
                                                bool endless) {
    return [=](const std::string& request, const testing::ScriptedServer::Send& send) {
        const auto range = asked_range(request, content);
        const std::string length = endless ? std::string("Connection: close\r\n")
                                           : length_header(range.bytes.size() + extra);
        if (!send(range.head + length + "\r\n" + range.bytes)) {
            return;
        }
        const std::string more(64 * 1024, 'x');
        for (std::size_t sent = 0; endless || sent < extra; sent += more.size()) {
            if (!send(std::string_view(more).substr(
                    0, endless ? more.size() : std::min(more.size(), extra - sent)))) {
                return;
            }
        }
    };
}

// Answers the first request with only the first half of its range and closes the connection:
// under a Content-Length that counts just that half, or, without `announced`, with no length.
// Every later request gets its whole range. `asked` collects the Range values in order.
testing::ScriptedServer::Answer range_cut_short_once(const std::string& content, bool announced,
                                                     std::vector<std::string>& asked,
                                                     std::mutex& mutex) {
    return [&, announced](const std::string& request, const testing::ScriptedServer::Send& send) {
        const auto range = asked_range(request, content);
        bool first = false;
        {
            const std::lock_guard lock(mutex);
            first = asked.empty();
            const std::size_t at = request.find("bytes=");
            asked.push_back(request.substr(at, request.find('\r', at) - at));
        }
        if (!first) {
            send(range.head + length_header(range.bytes.size()) + "\r\n" + range.bytes);
            return;
        }
        const std::string half = range.bytes.substr(0, range.bytes.size() / 2);
        send(range.head + (announced ? length_header(half.size()) : "Connection: close\r\n") +
             "\r\n" + half);
    };
}

// A range whose body ends early, under a length that says so or on a closed connection without
// one, is a broken stream: the retry fetches the rest of that range only.
TEST_F(Download, RangesCutShortAreRetriedFromTheBytesOnDisk) {
    const std::string content = noise(600'006, 22);
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "shorter Content-Length" : "no length, connection closed");
        fs::remove_all(download_folder());
        std::vector<std::string> asked;
        std::mutex mutex;
        const testing::ScriptedServer server(
            range_cut_short_once(content, announced, asked, mutex));
        options_.retry.max_retries = 0;
        const auto failed = download(server.url("/pkg.zip"), content.size(), hash_of(content));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().display(),
                  "Network error: the body ended 50001 bytes short of its range");

        options_.retry.max_retries = 10;
        const auto result = download(server.url("/pkg.zip"), content.size(), hash_of(content));
        ASSERT_TRUE(result) << result.error().debug();
        EXPECT_EQ(read_file(download_folder() / "1.2.0.zip"), content);
        EXPECT_TRUE(chunk_files().empty());
        const std::lock_guard lock(mutex);
        ASSERT_EQ(asked.size(), 7U);
        const std::uint64_t start = std::stoull(asked.front().substr(6));
        const std::string end = asked.front().substr(asked.front().find('-'));
        EXPECT_EQ(asked.back(), fmt::format("bytes={}{}", start + 50'000, end));
    }
}

// A body longer than its range is cut at the range: the chunk file keeps exactly the range, the
// attempt fails as a broken stream, and the retry finds every chunk complete.
TEST_F(Download, BodiesPastTheirRangeAreCutAtTheRangeAndRetried) {
    const std::string content = noise(600'006, 21);
    const struct {
        const char* what;
        std::size_t extra;
        bool endless;
    } cases[] = {
        {"4 MiB more than the range", 4 << 20, false},
        {"a body without end", 0, true},
    };
    for (const auto& c : cases) {
        fs::remove_all(download_folder());
        const testing::ScriptedServer server(overlong_ranges(content, c.extra, c.endless));
        const auto result = download(server.url("/pkg.zip"), content.size(), hash_of(content));
        ASSERT_TRUE(result) << c.what << ": " << result.error().debug();
        EXPECT_EQ(read_file(download_folder() / "1.2.0.zip"), content) << c.what;
        EXPECT_EQ(server.requests(), 6) << c.what;
        EXPECT_TRUE(chunk_files().empty()) << c.what;
    }
}

// Answers every ranged request with 206 and the file from byte 0, under `content_range`'s
// Content-Range for the asked range (none when it gives an empty text).
testing::ScriptedServer::Answer from_byte_zero(
    const std::string& content,
    const std::function<std::string(std::size_t length)>& content_range) {
    return [=](const std::string& request, const testing::ScriptedServer::Send& send) {
        const std::size_t length = asked_range(request, content).bytes.size();
        send("HTTP/1.1 206 Partial Content\r\n" + content_range(length) + length_header(length) +
             "\r\n" + content.substr(0, length));
    };
}

TEST_F(Download, PartialAnswersFromAnotherByteAreRefused) {
    const std::string content = noise(6'000, 15);
    const auto url = serve("pkg.zip", content);
    const struct {
        const char* what;
        std::function<std::string(std::size_t)> content_range;
        std::string cause;
    } cases[] = {
        {"a range that starts at byte 0",
         [&](std::size_t length) {
             return fmt::format("Content-Range: bytes 0-{}/{}\r\n", length - 1, content.size());
         },
         "the answer to bytes=1000-1999 starts at byte 0 instead of 1000 (HTTP 206)"},
        {"no Content-Range", [](std::size_t) { return std::string(); },
         "the answer to bytes=0-999 has no byte range (HTTP 206)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(download_folder());
        {
            const testing::ScriptedServer wrong(from_byte_zero(content, c.content_range));
            const auto refused = download(wrong.url("/pkg.zip"), content.size(), hash_of(content));
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error().display(),
                      "custom error " + c.cause + " for url (" + wrong.url("/pkg.zip") + ")");
        }
        // The package server's URL differs only in its port, so it names the same chunk files.
        server_->control("/__control/reset", json::object());
        const auto result = download(url, content.size(), hash_of(content));
        ASSERT_TRUE(result) << result.error().debug();
        EXPECT_EQ(read_file(download_folder() / "1.2.0.zip"), content);
    }
}

TEST_F(Download, ServerThatNeverAnswersTimesOut) {
    const testing::Listener silent;
    options_.piece_limit = 200ms;
    options_.retry.max_retries = 1;
    const auto result = download(silent.url("/pkg.zip"), 6'000, "0000000000000000");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), LauncherError::Kind::ReadTimeOut);
}

// Starts the download in a process of its own: download_child url length hash version 30000.
pid_t start_download_child(const std::string& url, std::size_t length, const std::string& hash) {
    std::vector<std::string> args = {
        VELMORA_DOWNLOAD_CHILD, url, std::to_string(length), hash, "1.2.0", "30000"};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

int exit_status(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Download, ResumesAfterTheProcessWasKilled) {
    constexpr std::size_t kChunk = 500'000;
    const std::string content = noise(6 * kChunk, 11);
    const auto url = serve("big.zip", content);
    const std::string hash = hash_of(content);
    server_->control("/__control/config", json{{"rate", 200'000}});

    const pid_t first = start_download_child(url, content.size(), hash);
    const auto all_started = [&] {
        const auto files = chunk_files();
        return files.size() == 6 && std::all_of(files.begin(), files.end(), [](const auto& f) {
                   return fs::file_size(f) >= 65'536;
               });
    };
    for (const auto give_up = std::chrono::steady_clock::now() + 20s;
         !all_started() && std::chrono::steady_clock::now() < give_up;) {
        std::this_thread::sleep_for(20ms);
    }
    kill(first, SIGKILL);
    EXPECT_EQ(exit_status(first), -1);
    ASSERT_TRUE(all_started());
    std::map<std::uint64_t, std::uint64_t> on_disk;  // chunk start -> bytes in its file
    std::uint64_t kept = 0;
    for (const auto& file : chunk_files()) {
        const std::string name = file.filename().string();
        const std::uint64_t pos = std::stoull(name.substr(name.rfind('-') + 1));
        on_disk[(pos - 1) * kChunk] = fs::file_size(file);
        kept += fs::file_size(file);
        ASSERT_LT(fs::file_size(file), kChunk) << "chunk " << pos << " finished before the kill";
    }

    server_->control("/__control/reset", json::object());
    EXPECT_EQ(exit_status(start_download_child(url, content.size(), hash)), 0);
    EXPECT_EQ(read_file(download_folder() / "1.2.0.zip"), content);
    const json log = requests();
    ASSERT_EQ(log.size(), 6U) << log.dump();
    std::uint64_t fetched = 0;
    for (const auto& entry : log) {
        const auto start = entry["start"].get<std::uint64_t>();
        const std::uint64_t chunk_start = start / kChunk * kChunk;
        EXPECT_EQ(start, chunk_start + on_disk[chunk_start]) << entry.dump();
        fetched += entry["bytesSent"].get<std::uint64_t>();
    }
    EXPECT_EQ(fetched, content.size() - kept);
}

}  // namespace
}  // namespace velmora
