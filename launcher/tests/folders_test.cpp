/*
 * Tests the launcher's folder functions. install_base_dir reads the install path file under the
 * roaming data folder and trims Unicode white space from its text. It uses the named folder only
 * when that folder is absolute, exists as a folder, and can hold a Caches folder. Otherwise it
 * falls back to the test binary's folder and writes that path back into the file. The file also
 * covers prepare_install_base refusals, the other folder getters, game_exe_exists, and the text
 * helpers for trimming and UTF-8. The Folders fixture gives each test a fresh XDG_CONFIG_HOME and
 * a silent panic hook, and fatal paths are checked through the Panic text.
 */
#include "util/folders.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/text.hpp"
#include "foundation/panic.hpp"
#include "profile/game.hpp"
#include "testing/files.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The text of the fatal stop raised by `body`, or "<no panic>".
std::string panic_text(const std::function<void()>& body) {
    // Only Panic is caught; any other exception still fails the test.
    try {
        body();
    } catch (const Panic& stop) {
        return stop.what();
    }
    return "<no panic>";
}

// Only name and version are set, the two fields the game_exe_exists cases vary or need.
Profile velmora_profile(std::optional<std::string> version) {
    Profile profile;
    profile.name = "Velmora";
    profile.version = std::move(version);
    return profile;
}

// The folder the fallback must pick: this test binary's own folder.
fs::path executable_folder() {
    // canonical gives an absolute path with no symlink or dot parts, and throws if the folder does
    // not exist.
    return fs::canonical(VELMORA_BINARY_DIR "/launcher/tests");
}

// Each test gets a fresh roaming folder (XDG_CONFIG_HOME) below its own temporary root, and
// fatal stops are reported silently.
class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        // The "deep" level is not created here, so the code under test must make the missing
        // parents itself.
        env_.set("XDG_CONFIG_HOME", (root_ / "roaming" / "deep").string());
        previous_hook_ = take_panic_hook();
        // An empty hook keeps panic reports out of the output; panic still throws Panic
        // afterwards.
        set_panic_hook([](const PanicInfo&) {});
    }
    void TearDown() override { set_panic_hook(previous_hook_); }

    // The data folder is <XDG_CONFIG_HOME>/elauncher; the install path file sits inside it.
    fs::path data_folder() const { return root_ / "roaming" / "deep" / "elauncher"; }
    fs::path path_file() const { return data_folder() / ".install_path.txt"; }
    void store(std::string_view content) const {
        fs::create_directories(data_folder());
        write_file(path_file(), content);
    }
    // A fresh folder named as the install base by the install path file.
    fs::path stored_base() const {
        // A folder that exists and can hold Caches, so install_base_dir accepts it.
        fs::path base = root_ / "base";
        fs::create_directories(base);
        store(base.string());
        return base;
    }

    testing::TempDir root_;
    testing::ScopedEnv env_;
    PanicHook previous_hook_;
};

TEST_F(Folders, NoInstallPathFileFallsBackToExecutableFolderAndStoresIt) {
    const fs::path base = install_base_dir();
    EXPECT_EQ(base, executable_folder());
    // The fallback is written as the bare path, with no trailing newline, since the file must
    // equal it exactly.
    EXPECT_EQ(read_file(path_file()), executable_folder().string());
}

struct FallbackCase {
    const char* label;
    std::string content;  // "{deleted}" stands for a folder that no longer exists
};

class FolderFallback : public Folders, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FolderFallback, UnusableContentIsReplacedByExecutableFolder) {
    std::string content = GetParam().content;
    // The placeholder becomes an absolute path to a folder that was made and then removed: well
    // formed, but absent.
    if (content == "{deleted}") {
        const fs::path gone = root_ / "gone";
        fs::create_directories(gone);
        fs::remove(gone);
        content = gone.string();
    }
    store(content);
    EXPECT_EQ(install_base_dir(), executable_folder());
    // Every unusable text is overwritten with the fallback path.
    EXPECT_EQ(read_file(path_file()), executable_folder().string());
}

INSTANTIATE_TEST_SUITE_P(Contents, FolderFallback,
                         ::testing::Values(FallbackCase{"Empty", ""},
                                           FallbackCase{"Blanks", "  \t\r\n"},
                                           FallbackCase{"UnicodeBlanks", "\u3000\u00A0\u2029"},
                                           FallbackCase{"NotUtf8", "\xff\xfe/tmp"},
                                           FallbackCase{"Deleted", "{deleted}"}),
                         [](const auto& info) { return info.param.label; });

struct StoredCase {
    const char* label;
    const char* before;
    const char* after;
};

class StoredBase : public Folders, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredBase, ExistingPathIsTrimmedAndFileLeftAlone) {
    // The space in the folder name checks that trimming touches only the ends.
    const fs::path base = root_ / "chosen base";
    fs::create_directories(base);
    const std::string content = GetParam().before + base.string() + GetParam().after;
    store(content);
    EXPECT_EQ(install_base_dir(), base);
    // A usable stored text is left byte for byte as it was, padding included.
    EXPECT_EQ(read_file(path_file()), content);
}

INSTANTIATE_TEST_SUITE_P(
    Padding, StoredBase,
    ::testing::Values(StoredCase{"None", "", ""}, StoredCase{"BlanksAndCrLf", "  ", "\r\n"},
                      StoredCase{"UnicodeBlanks", "\u3000\u00A0", "\u2028\u0085"}),
    [](const auto& info) { return info.param.label; });

TEST_F(Folders, NewInstallPathTakesEffectAtNextCall) {
    // The first call stores the fallback; stored_base then overwrites the file, and the next call
    // reads it again instead of reusing the earlier answer.
    EXPECT_EQ(install_base_dir(), executable_folder());
    const fs::path base = stored_base();
    EXPECT_EQ(install_base_dir(), base);
    // cache_dir follows the base found by the same lookup.
    EXPECT_EQ(cache_dir(), base / "Caches");
}

// A stored path that exists but cannot be the install base is passed over like one that is
// gone: used, it would stop every folder operation after it, and the launcher's start with them.
struct UnusableCase {
    const char* label;
    std::function<std::string(const fs::path& root)> make;  // the stored text, from a fresh root
};

class UnusableStoredBase : public Folders, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableStoredBase, IsReplacedByExecutableFolder) {
    store(GetParam().make(root_.path()));
    EXPECT_EQ(install_base_dir(), executable_folder());
    EXPECT_EQ(read_file(path_file()), executable_folder().string());
    // cache_dir follows the fallback too, not the rejected text.
    EXPECT_EQ(cache_dir(), executable_folder() / "Caches");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableStoredBase,
    ::testing::Values(UnusableCase{"RegularFile",
                                   [](const fs::path& root) {
                                       // An absolute path that exists but is a regular file.
                                       write_file(root / "not-a-folder", "x");
                                       return (root / "not-a-folder").string();
                                   }},
                      UnusableCase{"FileNamedCaches",
                                   [](const fs::path& root) {
                                       // A folder whose Caches entry is a regular file, so no
                                       // Caches folder can be made there.
                                       write_file(root / "base" / "Caches", "");
                                       return (root / "base").string();
                                   }},
                      UnusableCase{"Relative", [](const fs::path&) { return std::string("."); }},
                      UnusableCase{"NoCachesCanBeMade",
                                   [](const fs::path&) { return std::string("/proc"); }}),
    [](const auto& info) { return info.param.label; });

TEST_F(Folders, StoredBaseGetsItsCachesFolder) {
    const fs::path base = stored_base();
    EXPECT_EQ(install_base_dir(), base);
    // Accepting a stored base creates its Caches folder.
    EXPECT_TRUE(fs::is_directory(base / "Caches"));
}

struct PrepareCase {
    const char* label;
    std::function<std::string(const fs::path& root)> make;  // the text, from a fresh root
    std::string refusal;                                    // the start of the display text
};

class PrepareRefusal : public Folders, public ::testing::WithParamInterface<PrepareCase> {};

TEST_P(PrepareRefusal, NamesTheCause) {
    const std::string text = GetParam().make(root_.path());
    // prepare_install_base takes the raw text and refuses with an IOError whose display names the
    // first check that failed.
    const auto prepared = prepare_install_base(text);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().kind(), LauncherError::Kind::IOError);
    EXPECT_THAT(prepared.error().display(), ::testing::StartsWith(GetParam().refusal));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareRefusal,
    ::testing::Values(
        PrepareCase{"Empty", [](const fs::path&) { return std::string(); },
                    "IO error: the install path is not an absolute path"},
        PrepareCase{"Relative", [](const fs::path&) { return std::string("games/base"); },
                    "IO error: the install path is not an absolute path"},
        PrepareCase{"RegularFile",
                    [](const fs::path& root) {
                        write_file(root / "file", "x");
                        return (root / "file").string();
                    },
                    "IO error: the install path is not a folder"},
        PrepareCase{"BelowARegularFile",
                    [](const fs::path& root) {
                        write_file(root / "file", "x");
                        return (root / "file" / "base").string();
                    },
                    "IO error: the install path cannot be made a folder: Not a directory (os "
                    "error 20)"},
        PrepareCase{"TooLong",
                    [](const fs::path& root) { return (root / std::string(5000, 'a')).string(); },
                    "IO error: the install path cannot be made a folder: File name too long (os "
                    "error 36)"},
        PrepareCase{"FileNamedCaches",
                    [](const fs::path& root) {
                        write_file(root / "base" / "Caches", "");
                        return (root / "base").string();
                    },
                    "IO error: the install path cannot hold its Caches folder: File exists (os "
                    "error 17)"},
        PrepareCase{"NoCachesCanBeMade", [](const fs::path&) { return std::string("/proc"); },
                    "IO error: the install path cannot hold its Caches folder: "}),
    [](const auto& info) { return info.param.label; });

TEST_F(Folders, PrepareMakesTheFolderWithParentsAndItsCaches) {
    const fs::path base = root_ / "new" / "deep base";
    // The padded text is trimmed, the missing "new" parent is created, and the inner space is
    // kept.
    const auto prepared = prepare_install_base(" \t" + base.string() + "\r\n");
    ASSERT_TRUE(prepared) << prepared.error().debug();
    EXPECT_EQ(*prepared, base);
    EXPECT_TRUE(fs::is_directory(base / "Caches"));
    // A second call on a folder that already exists, with its Caches, still succeeds.
    EXPECT_TRUE(prepare_install_base(base.string())) << "a prepared folder stays usable";
}

TEST_F(Folders, UnwritableInstallPathFileIsFatalWithFileError) {
    // A folder sits where the install path file goes, so writing the fallback fails with EISDIR,
    // and that failure is fatal.
    fs::create_directories(path_file());
    EXPECT_EQ(panic_text([] { install_base_dir(); }),
              "failed to write the install path file: Is a directory (os error 21)");
}

TEST_F(Folders, MissingRoamingFolderIsFatal) {
    // With neither XDG_CONFIG_HOME nor HOME set, no roaming folder can be found, and each getter
    // below stops with the same text.
    env_.set("XDG_CONFIG_HOME", std::nullopt);
    env_.set("HOME", std::nullopt);
    for (const auto& call : std::vector<std::function<void()>>{
             [] { install_base_dir(); }, [] { log_dir(); }, [] { data_dir(); }, [] { cache_dir(); },
             [] { game_client_dir("Velmora"); }}) {
        EXPECT_EQ(panic_text(call), "Couldn't locate where to put launcher data!");
    }
}

TEST_F(Folders, DataFolderThatCannotBeCreatedIsFatal) {
    const fs::path blocker = root_ / "blocker";
    write_file(blocker, "");
    // The roaming folder is a regular file, so the data folder below it cannot be created; log_dir
    // reports this with a text of its own.
    env_.set("XDG_CONFIG_HOME", blocker.string());
    EXPECT_EQ(panic_text([] { install_base_dir(); }), "failed to create data directory!");
    EXPECT_EQ(panic_text([] { data_dir(); }), "failed to create data directory!");
    EXPECT_EQ(panic_text([] { log_dir(); }), "failed to create logger directory!");
}

TEST_F(Folders, LogDirCreatesDataFolderWithParentsOnly) {
    // The log folder is the data folder itself. Creating it makes the missing parents but does not
    // write the install path file.
    EXPECT_EQ(log_dir(), data_folder());
    EXPECT_TRUE(fs::is_directory(data_folder()));
    EXPECT_FALSE(fs::exists(path_file()));
    EXPECT_EQ(log_dir(), data_folder());
}

TEST_F(Folders, CacheAndDownloadFoldersAreCreatedBelowBase) {
    const fs::path base = stored_base();
    // download_dir creates Caches/Download below the base; ensure_download_dir returns the same
    // path.
    EXPECT_EQ(download_dir(), base / "Caches" / "Download");
    EXPECT_TRUE(fs::is_directory(base / "Caches" / "Download"));
    EXPECT_EQ(ensure_download_dir(), base / "Caches" / "Download");
    EXPECT_EQ(cache_dir(), base / "Caches");
}

TEST_F(Folders, GameClientDirCreatesAllLevelsOnEveryCall) {
    const fs::path base = stored_base();
    const fs::path expected = base / "GameClient" / "Velmora";
    EXPECT_EQ(game_client_dir("Velmora"), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    // Removing the tree between calls shows that each call creates the missing levels again.
    fs::remove_all(base / "GameClient");
    EXPECT_EQ(game_client_dir("Velmora"), expected);
    EXPECT_TRUE(fs::is_directory(expected));
}

struct InstalledCase {
    const char* label;
    std::optional<std::string> version;
    // None leaves no client folder at all; File and Folder put a file or a folder at the
    // executable's path.
    enum { None, File, Folder } exe;
    bool installed;
};

class GameInstalled : public Folders, public ::testing::WithParamInterface<InstalledCase> {};

TEST_P(GameInstalled, NeedsVersionAndExecutable) {
    const fs::path client = stored_base() / "GameClient" / "Velmora";
    if (GetParam().exe != InstalledCase::None) {
        fs::create_directories(client);
    }
    if (GetParam().exe == InstalledCase::File) {
        write_file(client / "Velmora.exe", "MZ");
    } else if (GetParam().exe == InstalledCase::Folder) {
        fs::create_directory(client / "Velmora.exe");
    }
    EXPECT_EQ(game_exe_exists(velmora_profile(GetParam().version)), GetParam().installed);
    // The client folder exists after the check even in the None case, so game_exe_exists creates
    // it.
    EXPECT_TRUE(fs::is_directory(client));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameInstalled,
    ::testing::Values(InstalledCase{"NoVersion", std::nullopt, InstalledCase::File, false},
                      InstalledCase{"Version", "1.0.3", InstalledCase::File, true},
                      InstalledCase{"EmptyVersion", "", InstalledCase::File, true},
                      InstalledCase{"ExeIsFolder", "1.0.3", InstalledCase::Folder, true},
                      InstalledCase{"NoClient", "1.0.3", InstalledCase::None, false}),
    [](const auto& info) { return info.param.label; });

struct TrimCase {
    const char* label;
    std::string text;
    std::string trimmed;
};

class Trim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
    // Characters at both ends are removed while they are Unicode White_Space; inner ones stay.
    EXPECT_EQ(trim_unicode_whitespace(GetParam().text), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Trim,
    ::testing::Values(
        TrimCase{"Ascii", " \t\n\v\f\ra b\r\n", "a b"},
        TrimCase{"Unicode", "\u0085\u00A0\u1680\u2000\u200A\u202F x \u205F\u3000\u2028\u2029", "x"},
        TrimCase{"InnerKept", "a\u3000b", "a\u3000b"},
        TrimCase{"NotWhiteSpace", "\u200B\u180Ex\u200B", "\u200B\u180Ex\u200B"},
        TrimCase{"OnlyWhiteSpace", " \u3000 ", ""},
        TrimCase{"IllFormedStops", " \xE3\x80 x \xE3", "\xE3\x80 x \xE3"}),
    [](const auto& info) { return info.param.label; });

struct Utf8Case {
    const char* label;
    std::string text;
    bool valid;
    std::string lossy;
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, ValidatesAndReplacesMaximalSubparts) {
    EXPECT_EQ(is_valid_utf8(GetParam().text), GetParam().valid);
    // to_utf8_lossy puts one U+FFFD in place of each maximal ill-formed subpart.
    EXPECT_EQ(to_utf8_lossy(GetParam().text), GetParam().lossy);
}

// The replacement character as three UTF-8 bytes.
const std::string kFffd = "\uFFFD";

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8,
    ::testing::Values(Utf8Case{"Ascii", "/opt/game", true, "/opt/game"},
                      Utf8Case{"Multibyte", "/d/\u30b2\U0001F600", true, "/d/\u30b2\U0001F600"},
                      Utf8Case{"LoneContinuation", "a\x80z", false, "a" + kFffd + "z"},
                      Utf8Case{"Truncated", "a\xE3\x80", false, "a" + kFffd},
                      Utf8Case{"Overlong", "\xC0\xAF", false, kFffd + kFffd},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", false, kFffd + kFffd + kFffd},
                      Utf8Case{"AboveMax", "\xF4\x90\x80\x80", false,
                               kFffd + kFffd + kFffd + kFffd},
                      Utf8Case{"TruncatedThenAscii", "\xF0\x9F\x98x", false, kFffd + "x"}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace velmora
