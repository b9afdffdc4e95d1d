#include "unzip/parallel_reader.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/unpack_package.hpp"
#include "test_data.hpp"
#include "testing/files.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"
#include "testing/zip_writer.hpp"
#include "tools.hpp"
#include "unzip/safe_path.hpp"

extern char** environ;

namespace velmora::unzip {
namespace {

namespace fs = std::filesystem;
using test_zip::FixtureEntry;
using test_zip::write_zip;
using velmora::testing::noise;
using velmora::testing::quoted;
using velmora::testing::read_file;
using velmora::testing::run;
using velmora::testing::text_lines;
using velmora::testing::write_file;

constexpr const char* kVersion = "1.2.3";

// The files below `root`: relative path to size and CRC-32 of the content (short enough to
// print on a mismatch). Folders are left out: folder entries write nothing, so an empty folder
// in an archive is the one thing that other tools create and the launcher does not.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_directory()) {
            const std::string content = read_file(item.path());
            out[fs::relative(item.path(), root).string()] =
                std::to_string(content.size()) + " bytes, crc " +
                std::to_string(test_zip::crc_of(content));
        }
    }
    return out;
}

bool executable(const fs::path& file) {
    return (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// A package like the real ones, in small: files larger than the write buffer, many small ones,
// empty files and folders, nested folders and an executable.
void write_package_tree(const fs::path& root) {
    write_file(root / "Velmora.exe", "#!/bin/sh\necho game\n");
    fs::permissions(root / "Velmora.exe", fs::perms(0755));
    write_file(root / "empty.txt", "");
    write_file(root / "Velmora_Data/big.bin", noise(3 * 1024 * 1024 + 17, 1));
    write_file(root / "Velmora_Data/level.txt", text_lines(60000));
    for (int i = 0; i < 40; ++i) {
        write_file(root / "Velmora_Data/small" / (std::to_string(i) + ".txt"),
                   text_lines(static_cast<std::size_t>(i) * 13));
    }
    fs::create_directories(root / "Velmora_Data/empty-dir");
}

// A private install base: the roaming folder's install path file names it, so the launcher's
// folders (download folder, game client folder) all lie below this test's temporary folder.
class Extraction : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("XDG_CONFIG_HOME", (dir_ / "roaming").string());
        fs::create_directories(base_);
        write_file(dir_ / "roaming/elauncher/.install_path.txt", base_.string());
        fs::create_directories(download_);
        fs::create_directories(game_);
        profile_.name = "Velmora";
    }

    fs::path archive() const { return download_ / (std::string(kVersion) + ".zip"); }
    Result<void> unzip() { return unzip_archive(profile_, kVersion, tracker_); }
    // The archive written by the writer, placed where the extraction looks for it.
    void place(const std::vector<FixtureEntry>& entries, bool zip64 = false) {
        write_file(archive(), write_zip(entries, zip64));
    }
    // Flips a bit of the archive at the last copy of `data` in it, so that the entry that holds
    // those bytes fails its check.
    void damage(std::string_view data) {
        std::string bytes = read_file(archive());
        bytes[bytes.rfind(data)] ^= 1;
        write_file(archive(), bytes);
    }
    // The lines of a MultipleErrors text, each with its line feed.
    static std::vector<std::string> lines_of(const LauncherError& error) {
        EXPECT_EQ(error.kind(), LauncherError::Kind::MultipleErrors) << error.debug();
        std::vector<std::string> lines;
        const std::string text = error.display();
        for (std::size_t begin = 0; begin < text.size();) {
            const std::size_t end = text.find('\n', begin);
            if (end == std::string::npos) {
                ADD_FAILURE() << "last line has no line feed: " << text;
                break;
            }
            lines.push_back(text.substr(begin, end + 1 - begin));
            begin = end + 1;
        }
        return lines;
    }

    velmora::testing::TempDir dir_;
    velmora::testing::ScopedEnv env_;
    fs::path base_ = dir_ / "base";
    fs::path download_ = base_ / "Caches/Download";
    fs::path game_ = base_ / "GameClient/Velmora";
    Profile profile_;
    ProgressTracker tracker_;
};

// --- Archives written by real tools, extracted through the launcher's own entry point and
// compared with the source tree and with 7-Zip's extraction of the same archive.

struct ToolCase {
    const char* label;
    const char* command;  // run in the source folder; "{}" stands for the archive path
};

void PrintTo(const ToolCase& c, std::ostream* out) {
    *out << c.label;
}

class ToolArchive : public Extraction, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolArchive, ExtractsTheTreeThat7ZipExtractsAndDeletesTheArchive) {
    write_package_tree(dir_ / "src");
    std::string command = GetParam().command;
    for (auto at = command.find("{}"); at != std::string::npos; at = command.find("{}")) {
        command.replace(at, 2, quoted(archive()));
    }
    ASSERT_TRUE(run(dir_ / "src", command)) << command;
    ASSERT_TRUE(run(dir_.path(), "7z x -y -o" + quoted(dir_ / "7z") + " " + quoted(archive())));
    const auto listing = [&] {
        auto file = SharedFileReader::open(archive());
        return ZipArchive::open(std::move(file).value());
    }();
    ASSERT_TRUE(listing.ok());
    std::size_t files = 0;
    for (std::size_t i = 0; i < listing->size(); ++i) {
        files += listing->entry(i).is_dir() ? 0 : 1;
    }
    ASSERT_LT(files, listing->size()) << "the archive should list folders";

    const auto result = unzip();
    ASSERT_TRUE(result.ok()) << result.error().debug();

    EXPECT_EQ(tree(game_), tree(dir_ / "src"));
    EXPECT_EQ(tree(game_), tree(dir_ / "7z"));
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_EQ(tracker_.length(), listing->size());
    EXPECT_EQ(tracker_.position(), files);  // folders take no step
    EXPECT_TRUE(executable(game_ / "Velmora.exe"));
    EXPECT_FALSE(executable(game_ / "Velmora_Data/level.txt"));
    EXPECT_FALSE(fs::exists(game_ / "Velmora_Data/empty-dir"));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolArchive,
    ::testing::Values(
        ToolCase{"zip_deflate_and_stored", "zip -q -r -9 -n .txt {} ."},
        ToolCase{"zip_forced_zip64", "zip -q -r -fz {} ."},
        ToolCase{"sevenzip_bzip2_beside_deflate",
                 "zip -q -r {} Velmora.exe empty.txt && 7z a -tzip -mm=BZip2 {} Velmora_Data"}),
    [](const ::testing::TestParamInfo<ToolCase>& info) { return info.param.label; });

// zstd entries come from the writer, since no tool here writes them into a ZIP.
TEST_F(Extraction, ZstdAndStoredEntriesInZip64RecordsMatch7Zip) {
    const std::vector<FixtureEntry> entries = {
        {"data/text.txt", text_lines(40000), 93},
        {"data/noise.bin", noise(2 * 1024 * 1024 + 5, 9), 93},
        {"data/empty.bin", "", 93},
        {"stored.txt", "kept as is\n", 0},
    };
    place(entries, true);
    ASSERT_TRUE(run(dir_.path(), "7zz x -y -o" + quoted(dir_ / "7z") + " " + quoted(archive())));

    const auto result = unzip();
    ASSERT_TRUE(result.ok()) << result.error().debug();
    EXPECT_EQ(tree(game_), tree(dir_ / "7z"));
    for (const FixtureEntry& entry : entries) {
        EXPECT_EQ(read_file(game_ / entry.name), entry.data) << entry.name;
    }
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_EQ(tracker_.position(), entries.size());
}

// The mode a job runs in does not change what it writes.
TEST_F(Extraction, SequentialJobWritesTheSameTreeAsParallelJob) {
    write_package_tree(dir_ / "src");
    ASSERT_TRUE(run(dir_ / "src", "zip -q -r " + quoted(archive()) + " ."));
    for (const bool parallel : {true, false}) {
        const fs::path target = dir_ / (parallel ? "parallel" : "sequential");
        fs::create_directories(target);
        auto job = open_parallel_archive(SharedFileReader::open(archive()).value(), target,
                                         parallel, tracker_);
        ASSERT_TRUE(job.ok());
        TrackerProgress progress(job->tracker);
        const auto result = extract_all(*job, progress);
        ASSERT_TRUE(result.ok()) << result.error().debug();
        EXPECT_EQ(tree(target), tree(dir_ / "src")) << (parallel ? "parallel" : "sequential");
    }
}

TEST_F(Extraction, OnlyEntriesWithAnExecuteBitBecomeExecutable) {
    write_file(dir_ / "src/tool", "#!/bin/sh\n");
    write_file(dir_ / "src/group-only", "#!/bin/sh\n");
    write_file(dir_ / "src/plain", "data\n");
    fs::permissions(dir_ / "src/tool", fs::perms(0700));
    fs::permissions(dir_ / "src/group-only", fs::perms(0640 | 010));
    fs::permissions(dir_ / "src/plain", fs::perms(0644));
    ASSERT_TRUE(run(dir_ / "src", "zip -q " + quoted(archive()) + " tool group-only plain"));
    // A file left from an earlier version without the bit gets it as well.
    write_file(game_ / "tool", "old\n");
    fs::permissions(game_ / "tool", fs::perms(0644));

    ASSERT_TRUE(unzip().ok());
    EXPECT_TRUE(executable(game_ / "tool"));
    EXPECT_TRUE(executable(game_ / "group-only"));
    EXPECT_FALSE(executable(game_ / "plain"));
    EXPECT_EQ(read_file(game_ / "tool"), "#!/bin/sh\n");

    // Entries made elsewhere record no Unix mode at all.
    place({{"Velmora.exe", "MZ", 0}});
    ASSERT_TRUE(unzip().ok());
    EXPECT_FALSE(executable(game_ / "Velmora.exe"));
}

// An update writes over the files of the version before, whatever their length.
TEST_F(Extraction, OlderFilesAreReplacedWhateverTheirLength) {
    write_file(game_ / "shorter.txt", std::string(3 * 1024 * 1024, 'o'));
    write_file(game_ / "emptied.txt", "old content");
    write_file(game_ / "longer.txt", "old");
    place({{"shorter.txt", "new"}, {"emptied.txt", ""}, {"longer.txt", text_lines(100)}});

    ASSERT_TRUE(unzip().ok());
    EXPECT_EQ(read_file(game_ / "shorter.txt"), "new");
    EXPECT_EQ(read_file(game_ / "emptied.txt"), "");
    EXPECT_EQ(read_file(game_ / "longer.txt"), text_lines(100));
}

// Entries that name one file (with either separator, or "." on the way) are written one after
// the other in entry order, so the last one wins, as with other tools. Python's zipfile stores
// such names as given.
TEST_F(Extraction, EntriesNamingTheSameFileAreWrittenInOrderAndTheLastWins) {
    write_file(dir_ / "big", noise(3 * 1024 * 1024, 7));
    write_file(dir_ / "small", noise(50, 8));
    write_file(dir_ / "middle", noise(1000, 9));
    const std::string script =
        "import sys, warnings, zipfile\n"
        "warnings.simplefilter('ignore')\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for name, source in [('dup.bin', 'big'), ('dup.bin', 'small'),\n"
        "                         ('sub/x.bin', 'small'), ('sub\\\\x.bin', 'big'),\n"
        "                         ('sub/./x.bin', 'middle')]:\n"
        "        z.write(source, name)\n";
    write_file(dir_ / "write.py", script);
    ASSERT_TRUE(run(dir_.path(), "python3 write.py " + quoted(archive())));

    const auto result = unzip();
    ASSERT_TRUE(result.ok()) << result.error().debug();
    EXPECT_EQ(read_file(game_ / "dup.bin"), read_file(dir_ / "small"));
    EXPECT_EQ(read_file(game_ / "sub/x.bin"), read_file(dir_ / "middle"));
    EXPECT_EQ(tree(game_).size(), 2U);
    EXPECT_FALSE(fs::exists(archive()));
}

TEST(TargetKey, TellsWhichNamesWriteTheSameFile) {
    const struct {
        const char* a;
        const char* b;
        bool same_ignoring_case;
        bool same_minding_case;
    } cases[] = {
        {"a/b.txt", "a\\b.txt", true, true},      {"a/./b.txt", "a//b.txt", true, true},
        {"x/../a/b.txt", "a/b.txt", true, true},  {"A/B.TXT", "a/b.txt", true, false},
        {"a/b.txt", "a/b.txt.bak", false, false}, {"a/b", "ab", false, false},
    };
    for (const auto& c : cases) {
        const auto key = [&](const char* name, bool ignore_case) {
            return target_key(*safe_relative_path(name), ignore_case);
        };
        EXPECT_EQ(key(c.a, true) == key(c.b, true), c.same_ignoring_case) << c.a << " " << c.b;
        EXPECT_EQ(key(c.a, false) == key(c.b, false), c.same_minding_case) << c.a << " " << c.b;
    }
}

// --- Entries that fail: each becomes one line, the others are still written, the archive stays.

TEST_F(Extraction, NamesThatLeaveTheGameFolderAreRefusedAndTheRestIsWritten) {
    const std::vector<std::string> unsafe = {
        "../escape.txt",  (dir_ / "absolute.txt").string(),
        "a/../../up.txt", "a\\..\\..\\back.txt",
        "C:/drive.txt",   "..\\",
    };
    std::vector<FixtureEntry> entries = {{"first.txt", "first"}};
    for (const std::string& name : unsafe) {
        entries.push_back({name, "outside"});
    }
    entries.push_back({"a/./b/../last.txt", "last"});
    place(entries);

    const auto result = unzip();
    ASSERT_FALSE(result.ok());
    const auto lines = lines_of(result.error());
    ASSERT_EQ(lines.size(), unsafe.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("- [IoError(" + debug_quoted(unsafe[i]) + ": ", 0), 0U)
            << lines[i];
        EXPECT_NE(lines[i].find("path can not extract"), std::string::npos) << lines[i];
        EXPECT_TRUE(lines[i].ends_with(")]\n")) << lines[i];
    }
    EXPECT_EQ(read_file(game_ / "first.txt"), "first");
    EXPECT_EQ(read_file(game_ / "a/last.txt"), "last");
    EXPECT_EQ(tree(game_).size(), 2U);
    EXPECT_FALSE(fs::exists(dir_ / "absolute.txt"));
    EXPECT_FALSE(fs::exists(base_ / "GameClient/escape.txt"));
    EXPECT_FALSE(fs::exists(base_ / "GameClient/up.txt"));
    EXPECT_TRUE(fs::exists(archive()));
    EXPECT_EQ(tracker_.position(), 2U);
}

// Links to folders already in the game folder are never followed on the way to a target, and no
// folder is made through one. Such entries fail like names that leave the folder.
TEST_F(Extraction, LinksOnTheWayToATargetAreNotFollowed) {
    const fs::path outside = dir_ / "outside";
    write_file(outside / "victim.txt", "keep me");
    fs::create_directories(game_ / "real");
    fs::create_directory_symlink(outside, game_ / "linked_dir");
    fs::create_directory_symlink(outside, game_ / "real/linked_dir");
    const std::vector<std::string> refused = {
        "linked_dir/victim.txt",
        "linked_dir/new/deep.txt",
        "real/linked_dir/victim.txt",
    };
    std::vector<FixtureEntry> entries = {{"real/ok.txt", "ok"}};
    for (const std::string& name : refused) {
        entries.push_back({name, "written through a link"});
    }
    place(entries);

    const auto result = unzip();
    ASSERT_FALSE(result.ok());
    const auto lines = lines_of(result.error());
    ASSERT_EQ(lines.size(), refused.size()) << result.error().display();
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("- [IoError(", 0), 0U) << line;
        EXPECT_NE(line.find("path can not extract"), std::string::npos) << line;
    }
    EXPECT_EQ(read_file(game_ / "real/ok.txt"), "ok");
    EXPECT_EQ(read_file(outside / "victim.txt"), "keep me");
    EXPECT_EQ(tree(outside).size(), 1U);
    EXPECT_TRUE(fs::is_symlink(game_ / "linked_dir"));
    EXPECT_TRUE(fs::exists(archive()));
}

// --- Whatever stands at a target's name: the entry lands in a new file of its own, the old
// name is unlinked without being opened, and nothing outside the game folder changes.

// A file outside the game folder as it was: its bytes and its inode (none: no such file).
struct OutsideFile {
    explicit OutsideFile(const fs::path& path) : path(path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
            inode = info.st_ino;
            bytes = read_file(path);
        }
    }
    bool operator==(const OutsideFile&) const = default;

    fs::path path;
    std::optional<ino_t> inode;
    std::string bytes;
};

void PrintTo(const OutsideFile& file, std::ostream* out) {
    *out << file.path << (file.inode ? " inode " + std::to_string(*file.inode) : " missing") << ", "
         << file.bytes.size() << " bytes";
}

void make_fifo(const fs::path& at, const fs::path&) {
    ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
}

// The socket's file stays after its descriptor is closed.
void make_socket(const fs::path& at, const fs::path&) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(at.string().size(), sizeof(address.sun_path));
    at.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
}

void make_hard_link(const fs::path& at, const fs::path& outside) {
    fs::create_hard_link(outside, at);
}

void make_symlink(const fs::path& at, const fs::path& outside) {
    fs::create_symlink(outside, at);
}

struct StandingCase {
    const char* label;
    void (*make)(const fs::path& at, const fs::path& outside);
    std::optional<std::string> outside_bytes;  // nothing: no file outside
};

void PrintTo(const StandingCase& c, std::ostream* out) {
    *out << c.label;
}

class StandingAtTarget : public Extraction, public ::testing::WithParamInterface<StandingCase> {};

// A small entry and one big enough to be written by several workers.
TEST_P(StandingAtTarget, IsReplacedByANewFileAndNothingOutsideChanges) {
    const StandingCase& c = GetParam();
    const std::vector<FixtureEntry> entries = {
        {"data/small.txt", "twenty-seven bytes of data\n", 0},
        {"data/big.txt", text_lines(250000), 93},
    };
    ASSERT_GE(entries[1].data.size(), 9U * 1024 * 1024);
    place(entries);
    std::vector<OutsideFile> before;
    for (const FixtureEntry& entry : entries) {
        const fs::path outside = dir_ / "outside" / fs::path(entry.name).filename();
        if (c.outside_bytes) {
            write_file(outside, *c.outside_bytes);
        }
        before.emplace_back(outside);
        fs::create_directories((game_ / entry.name).parent_path());
        c.make(game_ / entry.name, outside);
    }

    const auto result = unzip();
    ASSERT_TRUE(result.ok()) << result.error().debug();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const fs::path target = game_ / entries[i].name;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << target;
        EXPECT_TRUE(read_file(target) == entries[i].data) << target;
        EXPECT_EQ(OutsideFile(before[i].path), before[i]);
    }
    EXPECT_FALSE(fs::exists(archive()));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StandingAtTarget,
    ::testing::Values(StandingCase{"fifo", make_fifo, std::nullopt},
                      StandingCase{"socket", make_socket, std::nullopt},
                      StandingCase{"hard_link_to_an_empty_file", make_hard_link, ""},
                      StandingCase{"hard_link_to_a_full_file", make_hard_link, "outside data\n"},
                      StandingCase{"link_to_a_file", make_symlink, "outside data\n"},
                      StandingCase{"dangling_link", make_symlink, std::nullopt}),
    [](const ::testing::TestParamInfo<StandingCase>& info) { return info.param.label; });

// The download folder a link to a folder of the player's: the archive there is read and
// unpacked, but not deleted, and the extraction ends with the reason.
TEST_F(Extraction, AnArchiveInALinkedDownloadFolderIsNotDeleted) {
    const fs::path mine = dir_ / "Documents";
    fs::create_directories(mine);
    fs::remove(download_);
    fs::create_directory_symlink(mine, download_);
    place({{"Velmora.exe", "game"}});

    const auto result = unzip();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display(), "IO error: " + archive().string() +
                                            ": Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(read_file(game_ / "Velmora.exe"), "game");
    EXPECT_TRUE(fs::exists(mine / (std::string(kVersion) + ".zip")));
}

TEST_F(Extraction, ThreeFailingEntriesGiveThreeLinesInEntryOrder) {
    std::vector<FixtureEntry> entries;
    entries.reserve(30);
    for (int i = 0; i < 30; ++i) {
        entries.push_back({"ok/" + std::to_string(i) + ".txt", text_lines(i)});
    }
    // Among them: an unsafe name, an entry whose data no longer matches its checksum, and one
    // whose folder cannot be made because a file is in its place.
    entries.insert(entries.begin() + 4, {"../up.txt", "x"});
    entries.insert(entries.begin() + 12, {"damaged.txt", "these bytes get damaged"});
    entries.insert(entries.begin() + 25, {"blocker/inner.txt", "x"});
    place(entries);
    damage("these bytes get damaged");
    write_file(game_ / "blocker", "a file, not a folder");

    const auto result = unzip();
    ASSERT_FALSE(result.ok());
    const auto lines = lines_of(result.error());
    ASSERT_EQ(lines.size(), 3U) << result.error().display();
    EXPECT_EQ(lines[0].rfind("- [IoError(\"../up.txt\": ", 0), 0U) << lines[0];
    EXPECT_NE(lines[0].find("path can not extract"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "- [IoError(\"damaged.txt\": InvalidArchive(\"invalid checksum\"))]\n");
    EXPECT_EQ(lines[2].rfind("- [IoError(\"blocker/inner.txt\": Os { code: ", 0), 0U) << lines[2];
    for (int i = 0; i < 30; ++i) {
        const std::string name = "ok/" + std::to_string(i) + ".txt";
        EXPECT_EQ(read_file(game_ / name), text_lines(i)) << name;
    }
    EXPECT_TRUE(fs::exists(archive()));
    EXPECT_EQ(tracker_.position(), 30U);
    EXPECT_EQ(tracker_.length(), entries.size());
}

TEST_F(Extraction, EntryTheReaderCannotOpenIsAnUnzipError) {
    place({{"a.txt", "a"}, {"b.txt", "b"}});
    std::string bytes = read_file(archive());
    bytes[0] = 'X';  // the first local header's signature
    write_file(archive(), bytes);

    const auto result = unzip();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(lines_of(result.error()),
              std::vector<std::string>{
                  "- [UnzipError(\"a.txt\": InvalidArchive(\"invalid local file header\"))]\n"});
    EXPECT_EQ(read_file(game_ / "b.txt"), "b");
    EXPECT_TRUE(fs::exists(archive()));
}

// --- Whole-archive failures: nothing is extracted.

struct ArchiveFailureCase {
    const char* label;
    std::optional<std::string> archive_bytes;  // nothing: no archive file at all
    const char* remote;
    LauncherError::Kind kind;
    const char* display;
};

void PrintTo(const ArchiveFailureCase& c, std::ostream* out) {
    *out << c.label;
}

class ArchiveFailure : public Extraction,
                       public ::testing::WithParamInterface<ArchiveFailureCase> {};

TEST_P(ArchiveFailure, FailsBeforeAnyEntry) {
    const ArchiveFailureCase& c = GetParam();
    if (c.archive_bytes) {
        write_file(download_ / (std::string(c.remote) + ".zip"), *c.archive_bytes);
    }
    write_file(base_ / "GameClient/outside.zip", write_zip({{"x.txt", "x"}}, false));

    const auto result = unzip_archive(profile_, c.remote, tracker_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), c.kind) << result.error().debug();
    EXPECT_EQ(result.error().display(), c.display);
    EXPECT_TRUE(fs::is_empty(game_));
    EXPECT_TRUE(fs::exists(base_ / "GameClient/outside.zip"));
    if (c.archive_bytes) {
        EXPECT_TRUE(fs::exists(download_ / (std::string(c.remote) + ".zip")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ArchiveFailure,
    ::testing::Values(
        ArchiveFailureCase{"zero_length_file", "", kVersion, LauncherError::Kind::ArchiveError,
                           "Error with downloaded launcher archive invalid Zip archive: Could not "
                           "find central directory end"},
        ArchiveFailureCase{"text_file", "not a zip\n", kVersion, LauncherError::Kind::ArchiveError,
                           "Error with downloaded launcher archive invalid Zip archive: Could not "
                           "find central directory end"},
        ArchiveFailureCase{"no_archive", std::nullopt, kVersion, LauncherError::Kind::IOError,
                           "IO error: No such file or directory (os error 2)"},
        // The version text comes from the page; it must not lead out of the download folder.
        ArchiveFailureCase{"version_with_separators", std::nullopt, "../../GameClient/outside",
                           LauncherError::Kind::IOError,
                           "IO error: Invalid argument (os error 22)"},
        // The same rule as the download's: what one refuses, the other does too.
        ArchiveFailureCase{"version_with_a_colon", write_zip({{"x.txt", "x"}}, false), "1.0:2",
                           LauncherError::Kind::IOError,
                           "IO error: Invalid argument (os error 22)"},
        ArchiveFailureCase{"version_of_two_dots", write_zip({{"x.txt", "x"}}, false), "..",
                           LauncherError::Kind::IOError,
                           "IO error: Invalid argument (os error 22)"}),
    [](const ::testing::TestParamInfo<ArchiveFailureCase>& info) { return info.param.label; });

// --- Files already in the game folder.

TEST_F(Extraction, ExistingWebViewFilesAreKeptAndMissingOnesWritten) {
    const std::string kept = "Velmora_Data/Plugins/x86_64/VuplexWebViewChromium/chrome.dll";
    const std::string missing = "Velmora_Data/Plugins/x86_64/VuplexWebViewChromium/new.pak";
    const std::string other_case = "velmora_data/Plugins/x86_64/VuplexWebViewChromium/a.dll";
    write_file(game_ / kept, "in use");
    write_file(game_ / other_case, "old");
    place({{kept, "update"}, {missing, "fresh"}, {other_case, "new"}, {"Velmora.exe", "MZ"}});

    ASSERT_TRUE(unzip().ok());
    EXPECT_EQ(read_file(game_ / kept), "in use");
    EXPECT_EQ(read_file(game_ / missing), "fresh");
    EXPECT_EQ(read_file(game_ / other_case), "new");
    EXPECT_EQ(tracker_.position(), 3U);
}

// A program started from a file below the game folder.
class RunningProgram {
public:
    explicit RunningProgram(const fs::path& program) {
        const std::string path = program.string();
        std::string seconds = "30";
        char* argv[] = {const_cast<char*>(path.c_str()), seconds.data(), nullptr};
        started_ = ::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) == 0;
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram() {
        if (started_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return started_; }
    bool running() const { return started_ && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = 0;
    bool started_ = false;
};

// A running program's file cannot be written (ETXTBSY), but its name can go: the program runs
// on from its own file, and a copy that an earlier update moved aside stays as it was.
TEST_F(Extraction, RunningProgramIsReplacedAndRunsOn) {
    const fs::path exe = game_ / "Velmora.exe";
    fs::copy_file("/bin/sleep", exe);
    write_file(game_ / "Velmora.exe.bak", "an older copy");
    RunningProgram game(exe);
    ASSERT_TRUE(game.started());
    place({{"Velmora.exe", "new game"}});

    const auto result = unzip();
    ASSERT_TRUE(result.ok()) << result.error().debug();
    EXPECT_EQ(read_file(exe), "new game");
    EXPECT_TRUE(game.running());
    EXPECT_EQ(read_file(game_ / "Velmora.exe.bak"), "an older copy");
}

// Runs `body` in a child process in which no name can be unlinked (unlinkat fails with EBUSY),
// as a library or program in use cannot be deleted on Windows; returns what `body` returns. The
// child has only the forking thread, so `body` must start none (a sequential job).
std::string where_nothing_can_be_unlinked(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unlinkat, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EBUSY),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            ::_exit(2);
        }
        const std::string out = body();
        const bool sent =
            ::write(channel[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(channel[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof(buffer))) > 0;) {
        out.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return out;
}

struct MoveAsideCase {
    const char* label;
    // What an earlier run left at "Velmora.exe.bak"; `outside` lies outside the game folder.
    void (*leave)(const fs::path& bak, const fs::path& outside);
    const char* failures;  // the extraction's failure text; empty when it succeeds
};

void PrintTo(const MoveAsideCase& c, std::ostream* out) {
    *out << c.label;
}

class MoveAside : public Extraction, public ::testing::WithParamInterface<MoveAsideCase> {};

// A file that cannot be unlinked is moved aside to "<name>.bak", over whatever an earlier run
// left there but a folder, and the entry is written anew; a failed move fails the entry.
TEST_P(MoveAside, WritesTheEntryAnewOrFailsWithTheMoveError) {
    const MoveAsideCase& c = GetParam();
    const fs::path exe = game_ / "Velmora.exe";
    write_file(exe, "the old game");
    const fs::path outside = dir_ / "outside.txt";
    write_file(outside, "outside data");
    c.leave(game_ / "Velmora.exe.bak", outside);
    place({{"Velmora.exe", "new game"}, {"other.txt", "other"}});

    const std::string failures = where_nothing_can_be_unlinked([&] {
        auto job = open_parallel_archive(SharedFileReader::open(archive()).value(), game_, false,
                                         tracker_);
        TrackerProgress progress(job->tracker);
        const auto result = extract_all(*job, progress);
        return result ? std::string() : result.error().display();
    });
    EXPECT_EQ(failures, c.failures);
    const bool moved = failures.empty();
    EXPECT_EQ(read_file(exe), moved ? "new game" : "the old game");
    if (moved) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(game_ / "Velmora.exe.bak")));
        EXPECT_EQ(read_file(game_ / "Velmora.exe.bak"), "the old game");
    }
    EXPECT_EQ(read_file(game_ / "other.txt"), "other");
    EXPECT_EQ(read_file(outside), "outside data");
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, MoveAside,
    ::testing::Values(
        MoveAsideCase{"earlier_copy",
                      [](const fs::path& bak, const fs::path&) { write_file(bak, "older"); }, ""},
        MoveAsideCase{
            "link_to_outside",
            [](const fs::path& bak, const fs::path& outside) { fs::create_symlink(outside, bak); },
            ""},
        MoveAsideCase{
            "folder", [](const fs::path& bak, const fs::path&) { write_file(bak / "inside", "y"); },
            "- [IoError(\"Velmora.exe\": Os { code: 21, message: \"Is a directory\" })]\n"}),
    [](const ::testing::TestParamInfo<MoveAsideCase>& info) { return info.param.label; });

// A failed entry leaves no bytes of the older file after its own: the file is emptied first.
TEST_F(Extraction, FailingEntryOverALongerFileLeavesNoOldTail) {
    write_file(game_ / "data.txt", std::string(3 * 1024 * 1024, 'o'));
    const std::string fresh = "these bytes get damaged";
    place({{"data.txt", fresh}});
    damage(fresh);

    const auto result = unzip();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(lines_of(result.error()),
              std::vector<std::string>{
                  "- [IoError(\"data.txt\": InvalidArchive(\"invalid checksum\"))]\n"});
    const std::string left = read_file(game_ / "data.txt");
    EXPECT_LE(left.size(), fresh.size());
    EXPECT_EQ(left.find('o'), std::string::npos) << left.size() << " bytes";
}

// Entries of many megabytes have their blocks written by several workers at once: they arrive
// whole, and a damaged one still fails its check and leaves only its own bytes.
TEST_F(Extraction, BigEntriesArriveWholeAndADamagedOneFails) {
    const std::string noisy = noise(9 * 1024 * 1024 + 123, 3);
    const std::string text = text_lines(400000);
    write_file(dir_ / "noisy", noisy);
    write_file(dir_ / "text", text);
    write_file(dir_ / "write.py",
               "import sys, zipfile\n"
               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
               "    z.write('noisy', 'a/noisy.bin', zipfile.ZIP_STORED)\n"
               "    z.write('text', 'a/text.txt', zipfile.ZIP_DEFLATED)\n"
               "    z.write('noisy', 'damaged.bin', zipfile.ZIP_STORED)\n");
    ASSERT_TRUE(run(dir_.path(), "python3 write.py " + quoted(archive())));
    damage(std::string_view(noisy).substr(5 * 1024 * 1024, 64));
    write_file(game_ / "damaged.bin", std::string(20 * 1024 * 1024, 'o'));

    const auto result = unzip();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(lines_of(result.error()),
              std::vector<std::string>{
                  "- [IoError(\"damaged.bin\": InvalidArchive(\"invalid checksum\"))]\n"});
    EXPECT_TRUE(read_file(game_ / "a/noisy.bin") == noisy);
    EXPECT_TRUE(read_file(game_ / "a/text.txt") == text);
    std::string damaged = noisy;
    damaged[5 * 1024 * 1024] ^= 1;
    const std::string left = read_file(game_ / "damaged.bin");
    EXPECT_LE(left.size(), damaged.size());
    EXPECT_TRUE(damaged.starts_with(left)) << left.size() << " bytes";
}

// Encrypted entries fail alike; their lines tell them apart.
TEST_F(Extraction, EachFailureLineNamesItsEntry) {
    std::vector<std::string> secret;
    for (int i = 0; i < 7; ++i) {
        secret.push_back("secret/" + std::to_string(i) + ".txt");
        write_file(dir_ / "src" / secret.back(), text_lines(i + 1));
    }
    write_file(dir_ / "src/plain.txt", "plain");
    ASSERT_TRUE(run(dir_ / "src", "zip -q -P password " + quoted(archive()) + " secret/*.txt"));
    ASSERT_TRUE(run(dir_ / "src", "zip -q " + quoted(archive()) + " plain.txt"));

    const auto result = unzip();
    ASSERT_FALSE(result.ok());
    std::vector<std::string> expected;
    expected.reserve(secret.size());
    for (const std::string& name : secret) {
        expected.push_back("- [UnzipError(\"" + name +
                           "\": UnsupportedArchive(\"encrypted entries are not supported\"))]\n");
    }
    EXPECT_EQ(lines_of(result.error()), expected);
    EXPECT_EQ(read_file(game_ / "plain.txt"), "plain");
}

// --- A file and a folder of one name: whichever comes first in the archive wins, every time.

// Every file and folder below `root`: a folder as "/", a file as its content.
std::map<std::string, std::string> listing(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        out[fs::relative(item.path(), root).string()] =
            item.is_directory() ? "/" : read_file(item.path());
    }
    return out;
}

struct OverlapCase {
    const char* label;
    // Python's zipfile writes them in this order; a name ending in "/" is a folder entry. Each
    // name is written below eight folders "0/" to "7/", so that many pairs meet in one run.
    std::vector<std::pair<std::string, std::string>> entries;
    std::map<std::string, std::string> tree;                    // below each of the eight folders
    std::vector<std::pair<std::string, std::string>> failures;  // entry, OS error
};

void PrintTo(const OverlapCase& c, std::ostream* out) {
    *out << c.label;
}

class FileAndFolder : public Extraction, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(FileAndFolder, EndsTheSameWayEveryRun) {
    const OverlapCase& c = GetParam();
    std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for k in range(8):\n";
    for (const auto& [name, data] : c.entries) {
        script +=
            fmt::format("        z.writestr(f'{{k}}/{}', '{}' * (1 + 3000 * k))\n", name, data);
    }
    write_file(dir_ / "write.py", script);
    ASSERT_TRUE(run(dir_.path(), "python3 write.py " + quoted(dir_ / "overlap.zip")));
    std::map<std::string, std::string> tree;
    std::string failures;
    for (int k = 0; k < 8; ++k) {
        const std::string folder = std::to_string(k);
        tree[folder] = "/";
        const auto repeat = [&](const std::string& data) {
            std::string out;
            for (int i = 0; i < 1 + 3000 * k; ++i) {
                out += data;
            }
            return out;
        };
        for (const auto& [path, content] : c.tree) {
            tree[fmt::format("{}/{}", folder, path)] = content == "/" ? content : repeat(content);
        }
        for (const auto& [entry, error] : c.failures) {
            failures += fmt::format("- [IoError(\"{}/{}\": {})]\n", folder, entry, error);
        }
    }

    for (int round = 0; round < 12; ++round) {
        fs::remove_all(game_);
        fs::create_directories(game_);
        fs::copy_file(dir_ / "overlap.zip", archive(), fs::copy_options::overwrite_existing);
        const auto result = unzip();
        ASSERT_FALSE(result.ok()) << "round " << round;
        ASSERT_EQ(result.error().display(), failures) << "round " << round;
        ASSERT_EQ(listing(game_), tree) << "round " << round;
    }
}

// Info-ZIP's zip stores the names as the file system holds them, UTF-8 here, without saying so.
TEST_F(Extraction, NamesFromInfoZipOnUnixComeOutAsBsdtarWritesThem) {
    const std::vector<std::string> names = {
        "Müller.txt", "日本語/ステージ.bundle", "Ελληνικά/naïve café.txt", "🎮.dat", "plain.txt",
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        write_file(dir_ / "src" / names[i], text_lines(i * 7 + 1));
    }
    ASSERT_TRUE(run(dir_ / "src", "zip -q -r " + quoted(archive()) + " ."));
    fs::create_directories(dir_ / "bsdtar");
    ASSERT_TRUE(run(dir_.path(), "LC_ALL=C.UTF-8 bsdtar -xf " + quoted(archive()) + " -C " +
                                     quoted(dir_ / "bsdtar")));

    const auto result = unzip();
    ASSERT_TRUE(result.ok()) << result.error().debug();
    EXPECT_EQ(listing(game_), listing(dir_ / "bsdtar"));
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(read_file(game_ / names[i]), text_lines(i * 7 + 1)) << names[i];
    }
}

const char* const kNotAFolder = "Os { code: 20, message: \"Not a directory\" }";
const char* const kAFolder = "Os { code: 21, message: \"Is a directory\" }";

INSTANTIATE_TEST_SUITE_P(
    Overlaps, FileAndFolder,
    ::testing::Values(
        OverlapCase{"file_before_its_folder",
                    {{"node", "file "}, {"node/child.txt", "child "}},
                    {{"node", "file "}},
                    {{"node/child.txt", kNotAFolder}}},
        OverlapCase{"folder_before_its_file",
                    {{"node/child.txt", "child "}, {"node", "file "}},
                    {{"node", "/"}, {"node/child.txt", "child "}},
                    {{"node", kAFolder}}},
        // As Go's dupdir.zip: a file "a/b", then a folder entry and a file of that folder.
        OverlapCase{"file_among_folder_entries",
                    {{"a/", ""}, {"a/b", "b "}, {"a/b/", ""}, {"a/b/c", "c "}},
                    {{"a", "/"}, {"a/b", "b "}},
                    {{"a/b/c", kNotAFolder}}}),
    [](const ::testing::TestParamInfo<OverlapCase>& info) { return info.param.label; });

// --- Entry names as paths.

struct NameCase {
    const char* name;
    std::optional<const char*> path;  // nothing: refused
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << '"' << c.name << '"';
}

class SafeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeName, StaysBelowTheStartingFolder) {
    const auto path = safe_relative_path(GetParam().name);
    ASSERT_EQ(path.has_value(), GetParam().path.has_value()) << (path ? path->string() : "");
    if (path) {
        EXPECT_EQ(path->string(), *GetParam().path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, SafeName,
    ::testing::Values(NameCase{"a/b.txt", "a/b.txt"}, NameCase{"a\\b\\c.txt", "a/b/c.txt"},
                      NameCase{"./a//b/./c", "a/b/c"}, NameCase{"a/../b", "b"},
                      NameCase{"dir/", "dir"}, NameCase{"a/..", ""}, NameCase{"", ""},
                      NameCase{"..a/b..", "..a/b.."}, NameCase{"../a", std::nullopt},
                      NameCase{"a/../../b", std::nullopt}, NameCase{"..", std::nullopt},
                      NameCase{"/etc/passwd", std::nullopt}, NameCase{"\\a", std::nullopt},
                      NameCase{"\\\\server\\share\\a", std::nullopt},
                      NameCase{"C:\\a", std::nullopt}, NameCase{"c:a", std::nullopt},
                      NameCase{"1:a", "1:a"}));

TEST(SafeNameNul, NameWithNulIsRefused) {
    EXPECT_FALSE(safe_relative_path(std::string_view("a\0b", 3)));
}

// A file entry must not stand for the game folder itself: writing it would move that folder
// aside.
TEST_F(Extraction, FileEntryNamingTheFolderItselfIsRefused) {
    write_file(game_ / "keep.txt", "keep");
    place({{"a/..", "x"}, {"b.txt", "b"}});

    const auto result = unzip();
    ASSERT_FALSE(result.ok());
    const auto lines = lines_of(result.error());
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("path can not extract"), std::string::npos);
    EXPECT_EQ(read_file(game_ / "keep.txt"), "keep");
    EXPECT_FALSE(fs::exists(base_ / "GameClient/Velmora.bak"));
}

}  // namespace
}  // namespace velmora::unzip
