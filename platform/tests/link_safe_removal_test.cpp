#include "platform/link_safe_removal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/link_safe_files.hpp"
#include "testing/files.hpp"
#include "testing/open_interceptor.hpp"
#include "testing/temp_dir.hpp"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using velmora::testing::MountAhead;
using velmora::testing::names_in;
using velmora::testing::Openat2;
using velmora::testing::read_file;
using velmora::testing::run_with_opens_held;
using velmora::testing::TempDir;
using velmora::testing::write_file;

// A leftover as the expectations spell it.
struct Left {
    fs::path path;
    std::errc reason;
    bool operator==(const Left&) const = default;
};

void PrintTo(const Left& left, std::ostream* os) {
    *os << left.path << ": " << std::make_error_code(left.reason).message();
}

std::vector<Left> lefts(const RemovalOutcome& outcome) {
    std::vector<Left> all;
    for (const Leftover& left : outcome.left) {
        all.push_back({left.path, std::errc(left.reason.default_error_condition().value())});
    }
    return all;
}

// A base folder, and beside it a folder of the player's own that no removal below the base may
// touch.
class RemovalBelowABase : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(base());
        for (const char* name : {"save-1", "save-2", "save-3"}) {
            write_file(outside() / name, "mine");
        }
    }

    fs::path base() const { return root_ / "base"; }
    fs::path outside() const { return root_ / "outside"; }

    void expect_outside_whole() const {
        EXPECT_EQ(names_in(outside()), (std::set<std::string>{"save-1", "save-2", "save-3"}));
        EXPECT_EQ(read_file(outside() / "save-1"), "mine");
    }

    // A game folder below the base: files, a folder with files, a folder with a folder.
    void make_game(const fs::path& folder) const {
        write_file(folder / "Velmora.exe", "exe");
        write_file(folder / "Velmora_Data" / "level0", "data");
        write_file(folder / "Velmora_Data" / "StreamingAssets" / "bundle", "assets");
    }

    const TempDir root_;
};

TEST_F(RemovalBelowABase, ALinkOnTheWayRemovesNothingAndIsNamed) {
    const struct {
        const char* name;
        fs::path linked;  // the folder on the way that is a link to the player's folder
    } cases[] = {
        {"the first folder", "GameClient"},
        {"a deeper folder", "GameClient/Velmora"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(base() / "GameClient");
        fs::create_directories((base() / c.linked).parent_path());
        fs::create_symlink(outside(), base() / c.linked);
        const RemovalOutcome outcome = remove_below(base(), "GameClient/Velmora/Velmora_Data");
        EXPECT_EQ(
            lefts(outcome),
            (std::vector<Left>{{base() / c.linked, std::errc::too_many_symbolic_link_levels}}));
        EXPECT_TRUE(fs::is_symlink(base() / c.linked));
        expect_outside_whole();
        EXPECT_EQ(remove_file_below(base(), "GameClient/Velmora/save-1"),
                  std::errc::too_many_symbolic_link_levels);
        expect_outside_whole();
    }
}

TEST_F(RemovalBelowABase, LinksAtTheEntryAndBelowItGoAsLinks) {
    make_game(base() / "GameClient" / "Velmora");
    fs::create_symlink(outside(), base() / "GameClient" / "Velmora" / "Velmora_Data" / "saves");
    EXPECT_TRUE(remove_below(base(), "GameClient/Velmora").complete());
    EXPECT_EQ(names_in(base() / "GameClient"), std::set<std::string>{});

    fs::create_symlink(outside(), base() / "GameClient" / "Velmora");
    EXPECT_TRUE(remove_below(base(), "GameClient/Velmora").complete());
    EXPECT_FALSE(fs::exists(fs::symlink_status(base() / "GameClient" / "Velmora")));
    fs::create_symlink(outside() / "save-1", base() / "GameClient" / "launcher.log");
    EXPECT_FALSE(remove_file_below(base(), "GameClient/launcher.log"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(base() / "GameClient" / "launcher.log")));
    expect_outside_whole();
}

TEST_F(RemovalBelowABase, NothingAtThePlaceIsNoLeftover) {
    write_file(base() / "Caches", "a file where a folder belongs");
    for (const fs::path relative : {"GameClient/Velmora", "Caches/Download", "missing"}) {
        SCOPED_TRACE(relative);
        EXPECT_TRUE(remove_below(base(), relative).complete());
        EXPECT_FALSE(remove_file_below(base(), relative / "x-1"));
    }
    EXPECT_TRUE(remove_below(root_ / "no-base", "GameClient").complete());
    EXPECT_EQ(read_file(base() / "Caches"), "a file where a folder belongs");
}

TEST_F(RemovalBelowABase, OnlyPlainNamesBelowTheBaseAreTaken) {
    make_game(base() / "GameClient" / "Velmora");
    for (const fs::path relative : {"", ".", "..", "../outside", "GameClient/../GameClient",
                                    "GameClient/", "GameClient/./Velmora"}) {
        SCOPED_TRACE(relative);
        EXPECT_EQ(lefts(remove_below(base(), relative)),
                  (std::vector<Left>{{base() / relative, std::errc::invalid_argument}}));
        EXPECT_EQ(remove_file_below(base(), relative), std::errc::invalid_argument);
    }
    EXPECT_EQ(remove_below(base(), outside()).left_count, 1U);
    EXPECT_TRUE(fs::exists(base() / "GameClient" / "Velmora" / "Velmora.exe"));
    expect_outside_whole();
}

TEST_F(RemovalBelowABase, AFileRemovalTakesNoFolder) {
    write_file(base() / "Download" / "x-1", "chunk");
    write_file(base() / "Download" / "x-2" / "inside", "kept");
    EXPECT_FALSE(remove_file_below(base(), "Download/x-1"));
    EXPECT_FALSE(fs::exists(base() / "Download" / "x-1"));
    EXPECT_EQ(remove_file_below(base(), "Download/x-2"), std::errc::is_a_directory);
    EXPECT_EQ(read_file(base() / "Download" / "x-2" / "inside"), "kept");
    EXPECT_FALSE(remove_file_below(base(), "Download/x-1")) << "already gone";
}

// Empty when a bind mount can be made at `probe` (made for it), else why not.
std::string why_no_mounts(const fs::path& probe) {
    fs::create_directories(probe);
    if (::mount(probe.c_str(), probe.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return std::string(
                   "no bind mount can be made here (needs a mount namespace of the "
                   "suite's own): ") +
               std::strerror(errno);
    }
    ::umount2(probe.c_str(), MNT_DETACH);
    return {};
}

// A mount for the fixture's life: `from` bound at `at`, or a small tmpfs at `at` (made for it).
struct Mount {
    Mount(const fs::path& from, const fs::path& at) : at(at) {
        EXPECT_EQ(::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr), 0);
    }
    explicit Mount(const fs::path& at) : at(at) {
        fs::create_directories(at);
        EXPECT_EQ(::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m"), 0);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    ~Mount() { ::umount2(at.c_str(), MNT_DETACH); }
    fs::path at;
};

// The mounts below run with each open of the removal held by a filter, so that openat2 can be
// taken away as well: with it missing, the removal checks what it opened instead.
class MountsBelowABase : public RemovalBelowABase, public ::testing::WithParamInterface<Openat2> {
protected:
    void SetUp() override {
        RemovalBelowABase::SetUp();
        if (const std::string why = why_no_mounts(root_ / "probe"); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }

    // `remove` run with its opens held, each after `racer` has seen it.
    template <class Remove, class Racer>
    auto held(Remove remove, Racer& racer) {
        decltype(remove()) outcome;
        const bool filtered = run_with_opens_held(
            [&] { outcome = remove(); }, [&](const auto& open) { racer(open); }, GetParam());
        EXPECT_TRUE(filtered) << std::strerror(errno);
        return outcome;
    }
};

TEST_P(MountsBelowABase, AMountOnTheWayOrAtTheEntryRemovesNothing) {
    make_game(base() / "GameClient" / "Velmora");
    auto no_race = [](const auto&) {};
    for (const fs::path mounted : {"GameClient", "GameClient/Velmora"}) {
        SCOPED_TRACE(mounted);
        const Mount mount(outside(), base() / mounted);
        const auto outcome =
            held([&] { return remove_below(base(), "GameClient/Velmora"); }, no_race);
        EXPECT_EQ(lefts(outcome),
                  (std::vector<Left>{{base() / mounted, std::errc::cross_device_link}}));
        expect_outside_whole();
    }
}

TEST_P(MountsBelowABase, AMountPutOverAFolderJustAheadOfTheWalkIsNotEntered) {
    const fs::path game = base() / "GameClient" / "Velmora";
    make_game(game);
    for (const char* folder : {"a", "b", "c"}) {
        write_file(game / folder / "part", "x");
    }
    MountAhead racer(outside(), game);
    const RemovalOutcome outcome = held([&] { return remove_tree(game, {}); }, racer);
    EXPECT_EQ(racer.mounted.size(), 4U) << "a, b, c and Velmora_Data were raced for";
    expect_outside_whole();
    EXPECT_EQ(outcome.left_count, racer.mounted.size());
    for (const Leftover& left : outcome.left) {
        EXPECT_EQ(left.reason, std::errc::cross_device_link) << left.path;
    }
    EXPECT_FALSE(fs::exists(game / "Velmora.exe"));
}

TEST_P(MountsBelowABase, AMountPutOnTheWayJustBeforeItIsOpenedRemovesNothing) {
    make_game(base() / "GameClient" / "Velmora");
    MountAhead racer(outside(), base());
    const RemovalOutcome outcome =
        held([&] { return remove_below(base(), "GameClient/Velmora"); }, racer);
    ASSERT_FALSE(racer.mounted.empty());
    racer.unmount();
    EXPECT_EQ(lefts(outcome),
              (std::vector<Left>{{base() / "GameClient", std::errc::cross_device_link}}));
    expect_outside_whole();
    EXPECT_EQ(read_file(base() / "GameClient" / "Velmora" / "Velmora.exe"), "exe");
}

// A way down that stays on the base's mount, as the download's to its folder does, refuses a
// mount on it as the removals do, names it, and makes nothing in it.
TEST_P(MountsBelowABase, AWayDownThatStaysOnTheMountMakesNothingInAMountOnIt) {
    auto no_race = [](const auto&) {};
    for (const fs::path mounted : {"Caches", "Caches/Download"}) {
        SCOPED_TRACE(mounted);
        fs::create_directories(base() / mounted);
        const Mount mount(outside(), base() / mounted);
        fs::path reached;
        const std::error_code failed = held(
            [&] {
                LinkSafeFolder folder;
                return LinkSafeFolder::open_below(base(), "Caches/Download/new", folder,
                                                  Mounts::Stay, &reached);
            },
            no_race);
        EXPECT_EQ(failed, std::errc::cross_device_link);
        EXPECT_EQ(reached, base() / mounted);
        expect_outside_whole();
    }
}

INSTANTIATE_TEST_SUITE_P(Openat2, MountsBelowABase,
                         ::testing::Values(Openat2::Held, Openat2::Missing), [](const auto& info) {
                             return info.param == Openat2::Held ? "WithOpenat2" : "WithoutOpenat2";
                         });

// A folder removed whole: files, a hidden one, nested folders, and links to a file and to a
// folder of the player's own beside the base.
class TreeRemoval : public RemovalBelowABase {
protected:
    fs::path folder() const { return base() / "Velmora"; }

    void make_folder() const {
        write_file(folder() / "Velmora.exe", "launcher");
        write_file(folder() / "webView2" / "locales" / "en-US.pak", "pak");
        write_file(folder() / ".hidden", "h");
        fs::create_directory_symlink(outside(), folder() / "link-to-outside");
        fs::create_symlink(outside() / "save-1", folder() / "webView2" / "link-to-file");
    }
};

TEST_F(TreeRemoval, RemovesEverythingAndLinksAsLinks) {
    make_folder();
    EXPECT_TRUE(remove_tree(folder(), {}).complete());
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder())));
    expect_outside_whole();
}

// A link at the folder goes as a link: the folder it names, of whatever name, keeps everything.
TEST_F(TreeRemoval, ALinkAtTheFolderGoesAsALink) {
    make_folder();
    const fs::path linked = base() / "games" / "Velmora";
    fs::create_directories(linked.parent_path());
    fs::create_directory_symlink(folder(), linked);
    EXPECT_TRUE(remove_tree(linked, {}).complete());
    EXPECT_FALSE(fs::exists(fs::symlink_status(linked)));
    EXPECT_EQ(read_file(folder() / "webView2" / "locales" / "en-US.pak"), "pak");
    EXPECT_EQ(read_file(folder() / "Velmora.exe"), "launcher");
}

TEST_F(TreeRemoval, AMissingFolderLeavesNothing) {
    EXPECT_TRUE(remove_tree(folder(), {}).complete());
}

// A kept file stays, and with it the folders that hold it; neither is a leftover.
TEST_F(TreeRemoval, AKeptFileStaysWithTheFoldersThatHoldIt) {
    make_folder();
    write_file(folder() / "bin" / "held", "running");
    FileId held;
    ASSERT_FALSE(file_id_of(folder() / "bin" / "held", held));
    const RemovalOutcome outcome = remove_tree(folder(), std::span(&held, 1));
    EXPECT_TRUE(outcome.complete());
    EXPECT_TRUE(outcome.kept);
    EXPECT_EQ(names_in(folder()), std::set<std::string>{"bin"});
    EXPECT_EQ(names_in(folder() / "bin"), std::set<std::string>{"held"});
    expect_outside_whole();
}

// Lowers the limit of open files for the fixture's life.
struct OpenFileLimit {
    explicit OpenFileLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_NOFILE, &before);
        const rlimit lowered{limit, before.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &before); }
    rlimit before{};
};

// Deeper than the open-file limit: the walk keeps only a few folders open.
TEST_F(TreeRemoval, ATreeDeeperThanTheOpenFileLimitIsRemoved) {
    // One level at a time: create_directories gives up on so many missing folders.
    fs::path deepest = folder();
    fs::create_directories(deepest);
    for (int level = 0; level < 1100; ++level) {
        deepest /= "d";
        fs::create_directory(deepest);
    }
    write_file(deepest / "leaf.txt", "leaf");
    write_file(folder() / "d" / "d" / "side.txt", "side");
    const OpenFileLimit limit(1024);
    const RemovalOutcome outcome = remove_tree(folder(), {});
    EXPECT_EQ(outcome.left_count, 0U);
    EXPECT_FALSE(fs::exists(folder()));
}

// The folder with file systems mounted inside it or at it.
class MountsInATree : public TreeRemoval {
protected:
    void SetUp() override {
        TreeRemoval::SetUp();
        if (const std::string why = why_no_mounts(root_ / "probe"); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
};

// As rm --one-file-system: a file system mounted inside stays with all it holds.
TEST_F(MountsInATree, AnotherFileSystemInsideStays) {
    make_folder();
    const Mount mounted(folder() / "webView2" / "mounted");
    write_file(mounted.at / "other-disk.txt", "theirs");
    const RemovalOutcome outcome = remove_tree(folder(), {});
    EXPECT_EQ(lefts(outcome), (std::vector<Left>{{mounted.at, std::errc::cross_device_link}}));
    EXPECT_EQ(read_file(mounted.at / "other-disk.txt"), "theirs");
    EXPECT_FALSE(fs::exists(folder() / "Velmora.exe"));
    EXPECT_FALSE(fs::exists(folder() / "webView2" / "locales" / "en-US.pak"));
    expect_outside_whole();
}

// Each entry that stays is named with its own reason; the folders that hold it are not.
TEST_F(MountsInATree, TheLeftoversAreTheEntriesThatStayed) {
    make_folder();
    const Mount mounted(folder() / "webView2" / "mounted");
    // A read-only view of the locales: their files cannot go.
    const fs::path locales = folder() / "webView2" / "locales";
    const Mount view(locales, locales);
    ASSERT_EQ(::mount(nullptr, locales.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
              0);
    const RemovalOutcome outcome = remove_tree(folder(), {});
    EXPECT_THAT(lefts(outcome),
                ::testing::UnorderedElementsAre(Left{locales, std::errc::cross_device_link},
                                                Left{mounted.at, std::errc::cross_device_link}));
    EXPECT_EQ(outcome.left_count, 2U);
    EXPECT_FALSE(fs::exists(folder() / "Velmora.exe"));
}

// A mount at the folder itself is not entered, as a link there is not.
TEST_F(MountsInATree, AMountAtTheFolderIsNotEntered) {
    const Mount documents(folder());
    write_file(folder() / "letter.txt", "mine");
    const RemovalOutcome outcome = remove_tree(folder(), {});
    EXPECT_EQ(lefts(outcome), (std::vector<Left>{{folder(), std::errc::cross_device_link}}));
    EXPECT_EQ(read_file(folder() / "letter.txt"), "mine");
}

}  // namespace
}  // namespace velmora::platform
