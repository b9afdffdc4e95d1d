/*
 * Tests a platform layer that provides Windows-style services on this system. The registry is kept
 * as one INI-like hive file per hive under VELMORA_REGISTRY_ROOT. Named mutexes are lock files
 * under VELMORA_LOCK_ROOT or the user's runtime folder. There are also helpers for tasklist and
 * taskkill text, environment expansion, the common programs folder, file modes and sweeping up
 * leftover temporary folders. Tests point these environment variables at temporary folders through
 * ScopedEnv. The registry tests write through RegistryKey and RegistrySettings, then read the hive
 * file's bytes directly to check what was kept.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "common/registry_settings.hpp"
#include "numbered_values.hpp"
#include "platform/environment.hpp"
#include "platform/file_mode.hpp"
#include "platform/left_over_folders.hpp"
#include "platform/named_mutex.hpp"
#include "platform/process_list.hpp"
#include "platform/registry.hpp"
#include "platform/shell_folders.hpp"
#include "testing/files.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"

// Passed to posix_spawn so the writer children get this process's environment, including the
// registry root the fixture set.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using velmora::platform::RegistryHive;
using velmora::platform::RegistryKey;
using velmora::testing::ScopedEnv;
using velmora::testing::TempDir;
using Values = RegistryKey::Values;

// What a read answers, as text: the value, "<missing>", or the error.
std::string read(const RegistryKey& key, std::string_view name) {
    // Trace: a failed read gives "error: " plus its message, a value that is not there gives
    // "<missing>", and a stored a=1 read as "a" gives "1".
    std::optional<std::string> text;
    if (const auto error = key.value(name, text)) {
        return "error: " + error.message();
    }
    return text.value_or("<missing>");
}

// A true error_code means failure. The expectation marks the test failed, but whatever was
// gathered is still returned, in stored order.
Values values(const RegistryKey& key) {
    Values all;
    EXPECT_FALSE(key.values(all));
    return all;
}

// Like values(), a failed check marks the test failed and answers false.
bool exists(const RegistryKey& key) {
    bool present = false;
    EXPECT_FALSE(key.exists(present));
    return present;
}

class RegistryTest : public ::testing::Test {
protected:
    // Every registry test gets its own hive folder, so no test sees another test's files.
    RegistryTest() { env.set("VELMORA_REGISTRY_ROOT", root.path().string()); }

    // The LocalMachine hive is the file HKEY_LOCAL_MACHINE.ini directly in the root.
    fs::path hive() const { return root / "HKEY_LOCAL_MACHINE.ini"; }

    TempDir root;
    ScopedEnv env;
};

TEST_F(RegistryTest, ValuesKeepTheOrderOfTheirFirstWriteAndSurviveANewReader) {
    const RegistryKey key(RegistryHive::LocalMachine, "SOFTWARE\\Vendor\\Product");
    ASSERT_FALSE(key.set_value("b", "2"));
    ASSERT_FALSE(key.set_value("a", "1"));
    // "B" overwrites "b" but keeps the first spelling and the first position, which gives {b=3,
    // a=1}.
    ASSERT_FALSE(key.set_value("B", "3"));  // names match without regard to case
    // Key paths also match without regard to case, and a trailing backslash is ignored. A fresh
    // object has to read the values back from the file.
    const RegistryKey again(RegistryHive::LocalMachine, "software\\vendor\\PRODUCT\\");
    EXPECT_EQ(values(again), (Values{{"b", "3"}, {"a", "1"}}));
    EXPECT_EQ(read(again, "A"), "1");
    EXPECT_EQ(read(again, "c"), "<missing>");
    // The same path under CurrentUser lives in another hive and does not see the value.
    EXPECT_EQ(read(RegistryKey(RegistryHive::CurrentUser, "SOFTWARE\\Vendor\\Product"), "a"),
              "<missing>");
    EXPECT_TRUE(fs::exists(hive()));
}

TEST_F(RegistryTest, TextsThatLookLikeTheFileFormatComeBackUnchanged) {
    const RegistryKey key(RegistryHive::CurrentUser, "Software\\Odd");
    // Names and values made of brackets, "=", comment marks, backslashes, line breaks, NUL bytes
    // and outer blanks must all come back byte for byte, in the order they were written.
    const Values odd = {{"[x]", "[y]"},
                        {"a=b", "c=d\\e"},
                        {"line\nbreak", "two\r\nlines"},
                        {"C:\\dir", "D:\\"},
                        {"empty", ""},
                        {"=", "=="},
                        {";not a comment", "#nor this"},
                        {"#", ";"},
                        {" [x", "]"},
                        {"\\n", "\\n\\r\\\\\\=\\[\\"},
                        {"trailing\\", "C:\\Program Files\\Other Game\\"},
                        {std::string("nul\0byte", 8), std::string("\0\r\0", 3)},
                        {"  spaced  ", "  value\t "}};
    for (const auto& [name, text] : odd) {
        ASSERT_FALSE(key.set_value(name, text)) << name;
    }
    EXPECT_EQ(values(key), odd);
}

// Reads of every kind, through the key and through the settings object, leave the hive file
// and its folder as they were: no key, no file, no folder made.
TEST_F(RegistryTest, ReadingNeverWrites) {
    // Covers every kind of read, plus removing a missing key, which returns no error.
    const auto read_everything = [] {
        const RegistryKey key(RegistryHive::LocalMachine, "SOFTWARE\\Velmora");
        EXPECT_FALSE(exists(key));
        EXPECT_TRUE(values(key).empty());
        EXPECT_EQ(read(key, "InstallPath"), "<missing>");
        RegistrySettings settings("HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora");
        EXPECT_FALSE(settings.exists());
        EXPECT_TRUE(settings.value("InstallPath").isEmpty());
        EXPECT_TRUE(settings.values().isEmpty());
        EXPECT_FALSE(RegistryKey(RegistryHive::LocalMachine, "SOFTWARE\\Missing").remove());
    };
    // The root points at a folder that does not exist yet, and reading must not create it.
    env.set("VELMORA_REGISTRY_ROOT", (root / "registry").string());
    read_everything();
    EXPECT_FALSE(fs::exists(root / "registry"));

    const std::string other = "[SOFTWARE\\Other]\nv=1\n";
    velmora::testing::write_file(hive(), other);
    env.set("VELMORA_REGISTRY_ROOT", root.path().string());
    // Setting the clock's zero time means any rewrite of the hive, even with the same bytes, would
    // show in its time stamp.
    fs::last_write_time(hive(), fs::file_time_type{});
    read_everything();
    EXPECT_EQ(velmora::testing::read_file(hive()), other);
    EXPECT_EQ(fs::last_write_time(hive()), fs::file_time_type{});
    // Only the hive is left in the root: no lock file or other file was made beside it.
    EXPECT_EQ(velmora::testing::names_in(root.path()),
              std::set<std::string>{"HKEY_LOCAL_MACHINE.ini"});
}

// Another product's key as people and other programs write it: Windows paths with single
// backslashes, escapes the registry does not make, a NUL byte, CR LF, comments, blanks around
// the brackets, a byte-order mark. It reads as written, and writing and then removing our key
// gives back the very bytes of the file.
TEST_F(RegistryTest, LinesTheProgramDoesNotChangeStayByteForByte) {
    // A hive written by hand. It has a byte-order mark, a comment, an indented key line with
    // trailing blanks, single backslashes, a value ending in a backslash, a NUL byte, an escaped
    // "=" in a name, blank lines and a subkey.
    const std::string other =
        "\xEF\xBB\xBF; written by hand\r\n"
        "  [SOFTWARE\\Other]\t \r\n"
        "InstallLocation=C:\\Program Files\\Other Game\r\n"
        "# the old one: D:\\Old\r\n"
        "Odd=\\x\\q\\\r\n" +
        std::string("Nul=a\0b\r\n", 9) +
        "Kept\\=Name=\\\\server\\share\r\n"
        "\r\n"
        "   \r\n"
        "[SOFTWARE\\Other\\Sub]\r\n"
        "v=1\r\n";
    velmora::testing::write_file(hive(), other);
    const RegistryKey key(RegistryHive::LocalMachine, "SOFTWARE\\Other");
    // Trace: single backslashes are read as written, "\\\\server" becomes "\\server", and
    // "Kept\\=Name" becomes the name "Kept=Name".
    EXPECT_EQ(values(key), (Values{{"InstallLocation", "C:\\Program Files\\Other Game"},
                                   {"Odd", "\\x\\q\\"},
                                   {"Nul", std::string("a\0b", 3)},
                                   {"Kept=Name", "\\server\\share"}}));

    const RegistryKey ours(RegistryHive::LocalMachine, "SOFTWARE\\Velmora");
    // New keys are appended after the existing text. The second InstallPath write replaces the
    // value in place, and backslashes are written doubled.
    ASSERT_FALSE(ours.set_value("InstallPath", "C:\\Games\\Velmora"));
    ASSERT_FALSE(ours.set_value("udid", "42"));
    ASSERT_FALSE(
        RegistryKey(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Sub").set_value("a", "b"));
    ASSERT_FALSE(ours.set_value("InstallPath", "D:\\Velmora"));
    const std::string written = velmora::testing::read_file(hive());
    EXPECT_TRUE(written.starts_with(other)) << written;
    // The new sections use the file's CR LF line ends. Each one ends with a blank line, and the
    // subkey follows its parent.
    EXPECT_EQ(written.substr(other.size()),
              "[SOFTWARE\\Velmora]\r\nInstallPath=D:\\\\Velmora\r\nudid=42\r\n\r\n"
              "[SOFTWARE\\Velmora\\Sub]\r\na=b\r\n\r\n");
    // Removing our key, subkey included, brings back exactly the bytes the file had before.
    ASSERT_FALSE(ours.remove());
    EXPECT_EQ(velmora::testing::read_file(hive()), other);

    // A value of the other key that is changed is the only line that changes.
    ASSERT_FALSE(key.set_value("odd", "C:\\New"));
    std::string expected = other;
    expected.replace(expected.find("Odd=\\x\\q\\"), 9, "Odd=C:\\\\New");
    EXPECT_EQ(velmora::testing::read_file(hive()), expected);
}

TEST_F(RegistryTest, RemovingAKeyRemovesItsSubkeysAndNothingBeside) {
    const auto key = [](const char* path) { return RegistryKey(RegistryHive::LocalMachine, path); };
    ASSERT_FALSE(key("A\\Product").set_value("v", "1"));
    ASSERT_FALSE(key("A\\Product\\Sub\\Deeper").set_value("v", "2"));
    ASSERT_FALSE(key("A\\ProductTwo").set_value("v", "3"));
    ASSERT_FALSE(key("A").set_value("v", "4"));
    // Removal matches without regard to case. It takes A\Product with everything below it, but not
    // A\ProductTwo, which only shares the prefix, and not the parent A.
    ASSERT_FALSE(key("a\\product").remove());
    EXPECT_FALSE(exists(key("A\\Product")));
    EXPECT_FALSE(exists(key("A\\Product\\Sub\\Deeper")));
    EXPECT_EQ(read(key("A\\ProductTwo"), "v"), "3");
    EXPECT_EQ(read(key("A"), "v"), "4");
    // Removing a key that is not there is not an error.
    EXPECT_FALSE(key("A\\Missing").remove());
}

// Hive files as other writers leave them: Windows line ends, a byte-order mark, no final line
// end. Every key in them stays when the hive is written.
TEST_F(RegistryTest, HivesWithOtherLineEndsOrAByteOrderMarkKeepEveryKeyOnAWrite) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"CR LF", "[SOFTWARE\\Other]\r\nInstallPath=D:\\\\Other\r\nudid=42\r\n\r\n"},
        {"byte-order mark", "\xEF\xBB\xBF[SOFTWARE\\Other]\nInstallPath=D:\\\\Other\nudid=42\n"},
        {"both", "\xEF\xBB\xBF[SOFTWARE\\Other]\r\nInstallPath=D:\\\\Other\r\nudid=42\r\n"},
        {"no final line end", "[SOFTWARE\\Other]\nInstallPath=D:\\\\Other\nudid=42"},
    };
    for (const auto& c : cases) {
        velmora::testing::write_file(hive(), c.text);
        const RegistryKey other(RegistryHive::LocalMachine, "SOFTWARE\\Other");
        EXPECT_EQ(values(other), (Values{{"InstallPath", "D:\\Other"}, {"udid", "42"}})) << c.name;
        // A write to another key must leave the other key's values readable in every one of these
        // formats.
        ASSERT_FALSE(
            RegistryKey(RegistryHive::LocalMachine, "SOFTWARE\\Velmora").set_value("v", "1"))
            << c.name;
        EXPECT_EQ(values(other), (Values{{"InstallPath", "D:\\Other"}, {"udid", "42"}})) << c.name;
        EXPECT_EQ(read(RegistryKey(RegistryHive::LocalMachine, "SOFTWARE\\Velmora"), "v"), "1");
    }
}

// A hive that is there but cannot be read or understood is never taken for an empty one: every
// write fails and leaves it as it was, and reads report the failure.
TEST_F(RegistryTest, AHiveThatCannotBeReadFailsEveryWriteAndStaysUntouched) {
    // Each case writes text and may then spoil the hive by replacing it with a FIFO, a link, a
    // folder or an unreadable file.
    const struct {
        const char* name;
        std::string text;
        std::function<void(const fs::path&)> spoil;
    } cases[] = {
        {"line without a value", "[SOFTWARE\\Other]\nv=1\nnot a value line\n", nullptr},
        {"value before any key", "v=1\n[SOFTWARE\\Other]\n", nullptr},
        {"cut key line", "[SOFTWARE\\Other]\nv=1\n[SOFTWARE\\Cut\n", nullptr},
        {"text after a key's bracket", "[SOFTWARE\\Other] x\nv=1\n", nullptr},
        {"empty key name", "[]\nv=1\n", nullptr},
        {"a FIFO", "",
         [](const fs::path& file) {
             fs::remove(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         }},
        {"a link to a FIFO", "",
         [](const fs::path& file) {
             fs::remove(file);
             ASSERT_EQ(::mkfifo((file.string() + ".fifo").c_str(), 0600), 0);
             fs::create_symlink(file.string() + ".fifo", file);
         }},
        {"a link to /dev/zero", "",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_symlink("/dev/zero", file);
         }},
        {"above 16 MiB", "[SOFTWARE\\Other]\nv=" + std::string(16 << 20, 'x') + "\n", nullptr},
        {"a folder", "",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directories(file / "inside");
         }},
        {"not readable", "[SOFTWARE\\Other]\nv=1\n",
         [](const fs::path& file) { fs::permissions(file, fs::perms::none); }},
    };
    const RegistryKey ours(RegistryHive::LocalMachine, "SOFTWARE\\Velmora");
    const RegistryKey other(RegistryHive::LocalMachine, "SOFTWARE\\Other");
    for (const auto& c : cases) {
        // remove_all, because the previous case may have left a folder or a link where the hive
        // goes.
        fs::remove_all(hive());
        velmora::testing::write_file(hive(), c.text);
        if (c.spoil) {
            c.spoil(hive());
        }
        // root can read a file of mode 000, so this case is skipped there, after the mode is
        // restored.
        if (std::string(c.name) == "not readable" && ::geteuid() == 0) {
            // root reads a file of mode 000; the other cases stand for it there.
            fs::permissions(hive(), fs::perms::owner_read | fs::perms::owner_write);
            continue;
        }
        // Each key write and remove must return an error. RegistrySettings::setValue reports the
        // failure as false, and the read must report an error rather than a missing value.
        EXPECT_TRUE(ours.set_value("v", "1")) << c.name;
        EXPECT_TRUE(other.remove()) << c.name;
        EXPECT_FALSE(RegistrySettings("HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora").setValue("v", "1"))
            << c.name;
        std::optional<std::string> value;
        EXPECT_TRUE(other.value("v", value)) << c.name;
        // Afterwards the hive must be untouched. A folder keeps only its entry, and a link or FIFO
        // is still not a regular file (symlink_status does not follow links). A regular file keeps
        // its bytes; its mode is restored first so it can be read.
        if (fs::is_directory(hive())) {
            EXPECT_EQ(velmora::testing::names_in(hive()), std::set<std::string>{"inside"});
        } else if (fs::is_symlink(hive()) || !fs::is_regular_file(hive())) {
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(hive()))) << c.name;
        } else {
            fs::permissions(hive(), fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(velmora::testing::read_file(hive()), c.text) << c.name;
        }
    }
}

TEST_F(RegistryTest, AnUnwritableRootFailsTheWrites) {
    // The root lies below a regular file, so the hive folder cannot be made. Writes fail, and
    // reads report ENOTDIR.
    env.set("VELMORA_REGISTRY_ROOT", (root / "file").string() + "/below");
    velmora::testing::write_file(root / "file", "not a folder");
    const RegistryKey key(RegistryHive::LocalMachine, "SOFTWARE\\X");
    EXPECT_TRUE(key.set_value("a", "1"));
    EXPECT_EQ(read(key, "a"), "error: Not a directory");
    EXPECT_EQ(velmora::testing::read_file(root / "file"), "not a folder");
}

// A hive that is a link is written through to the link's target, in the target's folder; the
// link stays a link. A link that leads nowhere, or a lock file that is a link, refuses the write
// and leaves everything as it was.
TEST_F(RegistryTest, ALinkedHiveIsWrittenThroughOrRefused) {
    const RegistryKey key(RegistryHive::LocalMachine, "SOFTWARE\\Velmora");
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    velmora::testing::write_file(elsewhere / "hive.ini", "[SOFTWARE\\Other]\nv=1\n");
    // The hive is a link to elsewhere/hive.ini.
    fs::create_symlink(elsewhere / "hive.ini", hive());
    ASSERT_FALSE(key.set_value("a", "1"));
    EXPECT_TRUE(fs::is_symlink(hive()));
    // The new section is appended in the target with the target's LF line ends. Nothing else is
    // left beside the target, and the link itself stays a link.
    EXPECT_EQ(velmora::testing::read_file(elsewhere / "hive.ini"),
              "[SOFTWARE\\Other]\nv=1\n[SOFTWARE\\Velmora]\na=1\n\n");
    EXPECT_EQ(velmora::testing::names_in(elsewhere), std::set<std::string>{"hive.ini"});

    fs::remove(hive());
    // A dangling link fails with ENOENT, and no file is created at the link's target.
    fs::create_symlink(elsewhere / "missing.ini", hive());
    EXPECT_EQ(key.set_value("a", "2"), std::errc::no_such_file_or_directory);
    EXPECT_EQ(read(key, "a"), "<missing>");
    EXPECT_TRUE(fs::is_symlink(hive()));
    EXPECT_EQ(velmora::testing::names_in(elsewhere), std::set<std::string>{"hive.ini"});

    fs::remove(hive());
    // With a normal hive but a lock file that is a link, the write fails with ELOOP. The value
    // stays 1, and the link's target is never created.
    velmora::testing::write_file(hive(), "[SOFTWARE\\Velmora]\na=1\n");
    fs::remove(hive().string() + ".lock");
    fs::create_symlink(elsewhere / "lock", hive().string() + ".lock");
    EXPECT_EQ(key.set_value("a", "3"), std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(read(key, "a"), "1");
    EXPECT_FALSE(fs::exists(elsewhere / "lock"));
}

// Writers in 40 processes and in two threads of this one, all at once on one key: each keeps
// every value it wrote.
TEST_F(RegistryTest, ManyWritersAtOnceKeepAllTheirValues) {
    // 40 processes write 5 values each and 2 threads write 25 each, so 40 × 5 + 2 × 25 = 250 names
    // are expected.
    constexpr int kProcesses = 40, kThreads = 2, kValuesEach = 5;
    const std::string path = "Software\\Vendor\\Shared";
    std::vector<pid_t> children;
    for (int writer = 0; writer < kProcesses; ++writer) {
        // VELMORA_REGISTRY_WRITER names the writer program. Its arguments are the key path, a name
        // prefix and a value count.
        std::string program = VELMORA_REGISTRY_WRITER, prefix = "p" + std::to_string(writer),
                    count = std::to_string(kValuesEach), key = path;
        char* argv[] = {program.data(), key.data(), prefix.data(), count.data(), nullptr};
        pid_t pid = -1;
        // All children are spawned before the threads start, so processes and threads write at the
        // same time.
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
        children.push_back(pid);
    }
    const RegistryKey key(RegistryHive::CurrentUser, path);
    std::vector<std::error_code> thread_errors(kThreads);
    std::vector<std::thread> threads;
    for (int writer = 0; writer < kThreads; ++writer) {
        // Each thread writes under its own prefix and stores its error in its own slot.
        threads.emplace_back([&, writer] {
            thread_errors[writer] = velmora::testing::write_numbered_values(
                key, "t" + std::to_string(writer), kValuesEach * 5);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (const auto& error : thread_errors) {
        EXPECT_FALSE(error) << error.message();
    }
    // Expected names are "<prefix>-<n>", for example p0-0 to p39-4 and t0-0 to t1-24.
    std::set<std::string> expected, stored;
    for (int writer = 0; writer < kProcesses; ++writer) {
        for (int n = 0; n < kValuesEach; ++n) {
            expected.insert("p" + std::to_string(writer) + "-" + std::to_string(n));
        }
    }
    for (int writer = 0; writer < kThreads; ++writer) {
        for (int n = 0; n < kValuesEach * 5; ++n) {
            expected.insert("t" + std::to_string(writer) + "-" + std::to_string(n));
        }
    }
    // Only the names are compared; the stored texts are not.
    for (const auto& [name, text] : values(key)) {
        stored.insert(name);
    }
    EXPECT_EQ(stored, expected);
}

TEST_F(RegistryTest, SettingsNameTheHiveInTheirPath) {
    // A settings path starts with the hive's name, followed by the key path.
    RegistrySettings entry("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product");
    ASSERT_TRUE(entry.setValue("InstallPath", "/opt/Velmora"));
    EXPECT_TRUE(entry.exists());
    EXPECT_EQ(
        read(RegistryKey(RegistryHive::LocalMachine, "SOFTWARE\\Vendor\\Product"), "InstallPath"),
        "/opt/Velmora");
    ASSERT_TRUE(RegistrySettings("HKEY_CURRENT_USER\\Software\\Vendor\\Product\\Sub")
                    .setValue("shortId", "7"));
    RegistrySettings vendor("HKEY_CURRENT_USER\\Software\\Vendor");
    // remove("Product") takes the child key together with its subkeys. entry lives in the
    // LocalMachine hive and still reads its value.
    ASSERT_TRUE(vendor.remove("Product"));
    EXPECT_FALSE(exists(RegistryKey(RegistryHive::CurrentUser, "Software\\Vendor\\Product\\Sub")));
    EXPECT_EQ(entry.value("InstallPath"), "/opt/Velmora");

    // A hive name that is not known fails every write and exists nowhere.
    RegistrySettings unknown("HKEY_CLASSES_ROOT\\x");
    EXPECT_FALSE(unknown.setValue("a", "1"));
    EXPECT_FALSE(unknown.exists());
}

// The environments that two starts of a program may come with: other runtime, home and
// temporary folders, or none of them.
struct StartEnvironment {
    // std::nullopt means the variable is unset for that start.
    std::optional<std::string> runtime, home, temp;
};

void apply(ScopedEnv& env, const StartEnvironment& start) {
    env.set("XDG_RUNTIME_DIR", start.runtime);
    env.set("HOME", start.home);
    env.set("TMPDIR", start.temp);
}

// A machine-wide mutex is one lock in the one fixed folder whatever the environment of each
// start says; it is free again once its holder lets it go.
TEST(NamedMutexTest, AMachineMutexIsOneLockWhateverTheEnvironment) {
    using velmora::platform::MutexScope;
    using velmora::platform::NamedMutex;
    // a and b serve as runtime, home and temporary folder for the two starts.
    TempDir locks, a, b;
    const std::string name = "com.test.vm";
    const StartEnvironment in_a{a.path().string(), a.path().string(), a.path().string()};
    const StartEnvironment in_b{b.path().string(), b.path().string(), b.path().string()};
    const StartEnvironment none{};
    // Every pairing, including both starts with none of the variables set.
    const std::pair<StartEnvironment, StartEnvironment> pairs[] = {
        {in_a, in_b}, {in_a, none}, {none, in_b}, {none, none}};
    ScopedEnv env;
    env.set("VELMORA_LOCK_ROOT", locks.path().string());
    for (const auto& [first_start, second_start] : pairs) {
        {
            NamedMutex first, second;
            apply(env, first_start);
            ASSERT_FALSE(NamedMutex::create(name, MutexScope::Machine, first));
            EXPECT_EQ(first.state(), NamedMutex::State::Owned);
            apply(env, second_start);
            ASSERT_FALSE(NamedMutex::create(name, MutexScope::Machine, second));
            // create itself succeeds, and the state shows a second start sees the lock as taken
            // even though its environment differs.
            EXPECT_EQ(second.state(), NamedMutex::State::AlreadyExists);
        }
        NamedMutex again;
        ASSERT_FALSE(NamedMutex::create(name, MutexScope::Machine, again));
        EXPECT_EQ(again.state(), NamedMutex::State::Owned);
    }
    // After all rounds the lock root holds one file, named after the mutex, and the file stays
    // after release.
    EXPECT_EQ(velmora::testing::names_in(locks.path()), std::set<std::string>{name + ".lock"});
    EXPECT_TRUE(fs::is_empty(a.path()) && fs::is_empty(b.path()));
}

// A user's mutex lies in the user's runtime folder, else in a folder of the user's own in the
// fixed folder, never in TMPDIR or HOME.
TEST(NamedMutexTest, AUserMutexLiesInTheRuntimeFolderElseInTheUsersOwnFolder) {
    using velmora::platform::MutexScope;
    using velmora::platform::NamedMutex;
    TempDir locks, runtime, a, b;
    // The user's own folder in the lock root is named "velmora-" plus the effective user id.
    const fs::path own = locks / ("velmora-" + std::to_string(::geteuid()));
    const struct {
        std::optional<std::string> runtime;
        fs::path folder;
    } cases[] = {
        {runtime.path().string(), runtime.path()},
        {std::nullopt, own},
        {"relative/run", own},
    };
    ScopedEnv env;
    env.set("VELMORA_LOCK_ROOT", locks.path().string());
    for (const auto& c : cases) {
        NamedMutex first, second;
        apply(env, {c.runtime, a.path().string(), a.path().string()});
        ASSERT_FALSE(NamedMutex::create("launcher", MutexScope::User, first));
        apply(env, {c.runtime, b.path().string(), b.path().string()});
        ASSERT_FALSE(NamedMutex::create("launcher", MutexScope::User, second));
        EXPECT_EQ(first.state(), NamedMutex::State::Owned);
        EXPECT_EQ(second.state(), NamedMutex::State::AlreadyExists);
        EXPECT_TRUE(fs::is_regular_file(c.folder / "launcher.lock")) << c.folder;
    }
    // The user's own folder is made with mode 0700, owner only.
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(a.path()) && fs::is_empty(b.path()));
}

// Places that another user could control, or that cannot hold a lock, are errors: never a
// second owner, and never a file made behind a link.
TEST(NamedMutexTest, AFolderOrLockFileThatCannotBeTrustedIsAnError) {
    using velmora::platform::MutexScope;
    using velmora::platform::NamedMutex;
    TempDir locks, elsewhere;
    const fs::path own = locks / ("velmora-" + std::to_string(::geteuid()));
    const struct {
        const char* name;
        MutexScope scope;
        std::function<void()> spoil;
        // The exact error each case must give.
        std::errc error;
    } cases[] = {
        {"own folder open to all", MutexScope::User,
         [&] {
             // The user's own folder already exists with mode 0777, and create must refuse it with
             // permission_denied.
             fs::create_directory(own);
             fs::permissions(own, fs::perms::all);
         },
         std::errc::permission_denied},
        {"own folder a link", MutexScope::User,
         [&] { fs::create_directory_symlink(elsewhere.path(), own); },
         std::errc::permission_denied},
        {"lock file a link", MutexScope::Machine,
         [&] { fs::create_symlink(elsewhere / "target", locks / "m.lock"); },
         std::errc::too_many_symbolic_link_levels},
        {"lock file a FIFO", MutexScope::Machine,
         [&] { ASSERT_EQ(::mkfifo((locks / "m.lock").c_str(), 0600), 0); },
         std::errc::invalid_argument},
        {"lock file a folder", MutexScope::Machine, [&] { fs::create_directory(locks / "m.lock"); },
         std::errc::is_a_directory},
    };
    ScopedEnv env;
    env.set("VELMORA_LOCK_ROOT", locks.path().string());
    env.set("XDG_RUNTIME_DIR", std::nullopt);
    for (const auto& c : cases) {
        // The lock root is emptied between cases so each spoiled entry stands alone.
        for (const auto& entry : fs::directory_iterator(locks.path())) {
            fs::remove_all(entry.path());
        }
        c.spoil();
        NamedMutex mutex;
        EXPECT_EQ(NamedMutex::create("m", c.scope, mutex), c.error) << c.name;
        // Nothing may be created behind a link in the folder it points to.
        EXPECT_TRUE(fs::is_empty(elsewhere.path())) << c.name;
    }
}

// tasklist's answers as Windows prints them.
constexpr std::string_view kListed =
    "\r\nImage Name                     PID Session Name        Session#    Mem Usage\r\n"
    "========================= ======== ================ =========== ============\r\n"
    "Velmora.exe                   6120 Console                    1     48,212 K\r\n";

// "Velmora.exe" is 11 characters, which is why the replace covers 11. Every name used below is
// also 11 characters, so the columns stay aligned.
std::string listing(std::string_view shown) {
    std::string text(kListed);
    text.replace(text.find("Velmora.exe"), 11, shown);
    return text;
}

TEST(WindowsToolsTest, TasklistOutputListsTheNameAsGivenOrInLowerCase) {
    const struct {
        std::string output;
        bool listed;
    } cases[] = {
        {listing("Velmora.exe"), true},
        {listing("velmora.exe"), true},
        {listing("VELMORA.EXE"), false},
        {"INFO: No tasks are running which match the specified criteria.\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(velmora::platform::tasklist_lists_image(c.output, "Velmora.exe"), c.listed)
            << c.output;
    }
}

TEST(WindowsToolsTest, CommandLinesFilterAndForceByImageName) {
    EXPECT_EQ(velmora::platform::tasklist_arguments("Velmora.exe"),
              (std::vector<std::string>{"/FI", "imagename eq Velmora.exe"}));
    EXPECT_EQ(velmora::platform::taskkill_command_line("Velmora.exe"),
              "taskkill /im Velmora.exe /f");
}

TEST(EnvironmentTest, ExpandsSetVariablesAndTheProgramsFolderFallback) {
    ScopedEnv env;
    env.set("VELMORA_TEST_A", "alpha");
    env.set("VELMORA_TEST_UNSET", std::nullopt);
    env.set("ProgramW6432", std::nullopt);
    // An unset ProgramW6432 expands to "/opt".
    EXPECT_EQ(velmora::platform::expand_environment("%ProgramW6432%"), "/opt");
    // Unset variables are left as written, and so is a lone "%" or an empty "%%".
    const std::pair<const char*, const char*> cases[] = {
        {"%VELMORA_TEST_A%/x", "alpha/x"},
        {"a%VELMORA_TEST_A%b%VELMORA_TEST_A%", "aalphabalpha"},
        {"%VELMORA_TEST_UNSET%/x", "%VELMORA_TEST_UNSET%/x"},
        {"100% sure", "100% sure"},
        {"%%", "%%"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(velmora::platform::expand_environment(text), expected) << text;
    }
    env.set("ProgramW6432", "/srv/programs");
    EXPECT_EQ(velmora::platform::expand_environment("%ProgramW6432%"), "/srv/programs");
}

TEST(ShellFoldersTest, CommonProgramsFolderComesFromTheSettingOrTheSystemDefault) {
    ScopedEnv env;
    fs::path folder;
    env.set("VELMORA_COMMON_PROGRAMS", std::nullopt);
    ASSERT_FALSE(velmora::platform::common_programs_dir(folder));
    EXPECT_EQ(folder, "/usr/local/share/applications");
    env.set("VELMORA_COMMON_PROGRAMS", "/tmp/programs");
    ASSERT_FALSE(velmora::platform::common_programs_dir(folder));
    EXPECT_EQ(folder, "/tmp/programs");
    // An empty or relative setting is an error.
    for (const char* unusable : {"", "relative/programs"}) {
        env.set("VELMORA_COMMON_PROGRAMS", unusable);
        EXPECT_TRUE(velmora::platform::common_programs_dir(folder)) << unusable;
    }
}

TEST(FileModeTest, MakesAReadOnlyFileRunnable) {
    TempDir dir;
    velmora::testing::write_file(dir / "tool", "#!/bin/sh\n");
    fs::permissions(dir / "tool", fs::perms::owner_read);
    ASSERT_FALSE(velmora::platform::make_executable(dir / "tool"));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "tool").c_str(), &info), 0);
    // The mode becomes exactly 0755, from owner_read (0400), so it is set outright rather than
    // added to.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    // A missing file gives ENOENT.
    EXPECT_EQ(velmora::platform::make_executable(dir / "missing"),
              std::errc::no_such_file_or_directory);
}

// A temporary folder as a killed installer leaves it, beside entries that only look like one.
class LeftOverFoldersTest : public ::testing::Test {
protected:
    static constexpr std::string_view kPrefix = "velmora-installer-tools-";

    // Example: in("aB3xY9") is temp/"velmora-installer-tools-aB3xY9".
    fs::path in(std::string_view end) const {
        return temp / (std::string(kPrefix) + std::string(end));
    }

    std::error_code sweep() const {
        return velmora::platform::remove_left_over_folders(temp.path(), kPrefix);
    }

    TempDir temp;
    TempDir outside;
};

TEST_F(LeftOverFoldersTest, RemovesOnlyThisUsersRealFoldersOfTheLeftOverName) {
    using velmora::testing::names_in;
    using velmora::testing::write_file;
    write_file(outside / "mine.txt", "mine");
    // The leftover, with a link inside to a folder outside it.
    write_file(in("aB3xY9") / "7z.so", "tool");
    write_file(in("aB3xY9") / "nested/app.zip", "payload");
    // The link inside the leftover leads outside it, so removal must not follow it into outside.
    fs::create_directory_symlink(outside.path(), in("aB3xY9") / "nested/outside");
    // Entries of that name that are no folder of ours, and folders of other names.
    fs::create_directory_symlink(outside.path(), in("Lnk001"));
    write_file(in("File01"), "a file");
    // Only the real folder with the six-letter-or-digit suffix is removed. Suffixes of seven or
    // five characters, with punctuation, or empty stay, as does the link and the file of the right
    // length.
    for (const std::string_view end : {"Long001", "Shrt1", "a-b.c1", ""}) {
        fs::create_directory(in(end));
    }
    fs::create_directory(temp / "other-aB3xY9");
    const std::set<std::string> kept = {std::string(kPrefix) + "Lnk001",
                                        std::string(kPrefix) + "File01",
                                        std::string(kPrefix) + "Long001",
                                        std::string(kPrefix) + "Shrt1",
                                        std::string(kPrefix) + "a-b.c1",
                                        std::string(kPrefix),
                                        "other-aB3xY9"};

    EXPECT_FALSE(sweep());
    EXPECT_EQ(names_in(temp.path()), kept);
    EXPECT_EQ(velmora::testing::read_file(outside / "mine.txt"), "mine");
    EXPECT_TRUE(fs::is_symlink(in("Lnk001")));
    // A temporary folder that does not exist is not an error.
    EXPECT_FALSE(velmora::platform::remove_left_over_folders(temp / "missing", kPrefix));
}

// Only root can give a folder to another user.
TEST_F(LeftOverFoldersTest, AnotherUsersFolderOfThatNameStays) {
    velmora::testing::write_file(in("Other1") / "theirs.txt", "theirs");
    // Only a root that owns the machine's users can give a folder away: not a normal user, nor
    // the root of a user namespace, where no other user is mapped.
    if (::chown(in("Other1").c_str(), 4321, 4321) != 0) {
        GTEST_SKIP() << "cannot give a folder to another user here: " << std::strerror(errno);
    }
    // The sweep succeeds but leaves another user's folder and its contents in place.
    EXPECT_FALSE(sweep());
    EXPECT_EQ(velmora::testing::read_file(in("Other1") / "theirs.txt"), "theirs");
}

}  // namespace
