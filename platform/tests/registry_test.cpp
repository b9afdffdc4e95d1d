#include "platform/registry.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "numbered_values.hpp"
#include "testing/files.hpp"
#include "testing/registry_hives.hpp"

extern char** environ;

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using Values = RegistryKey::Values;

// What a read answers, as text: the value, "<missing>", or the error.
std::string read(const RegistryKey& key, std::string_view name) {
    std::optional<std::string> text;
    if (const auto error = key.value(name, text)) {
        return "error: " + error.message();
    }
    return text.value_or("<missing>");
}

Values values(const RegistryKey& key) {
    Values all;
    EXPECT_FALSE(key.values(all));
    return all;
}

bool exists(const RegistryKey& key) {
    bool present = false;
    EXPECT_FALSE(key.exists(present));
    return present;
}

using RegistryTest = velmora::testing::RegistryRootTest;

TEST_F(RegistryTest, ValuesKeepTheOrderOfTheirFirstWriteAndSurviveANewReader) {
    const RegistryKey key(RegistryHive::LocalMachine, "SOFTWARE\\Vendor\\Product");
    ASSERT_FALSE(key.set_value("b", "2"));
    ASSERT_FALSE(key.set_value("a", "1"));
    ASSERT_FALSE(key.set_value("B", "3"));  // names match without regard to case
    const RegistryKey again(RegistryHive::LocalMachine, "software\\vendor\\PRODUCT\\");
    EXPECT_EQ(values(again), (Values{{"b", "3"}, {"a", "1"}}));
    EXPECT_EQ(read(again, "A"), "1");
    EXPECT_EQ(read(again, "c"), "<missing>");
    EXPECT_EQ(read(RegistryKey(RegistryHive::CurrentUser, "SOFTWARE\\Vendor\\Product"), "a"),
              "<missing>");
    EXPECT_TRUE(fs::exists(hive()));
}

TEST_F(RegistryTest, TextsThatLookLikeTheFileFormatComeBackUnchanged) {
    const RegistryKey key(RegistryHive::CurrentUser, "Software\\Odd");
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

// Reads of every kind leave the hive file and its folder as they were: no key, no file, no
// folder made.
TEST_F(RegistryTest, ReadingNeverWrites) {
    expect_reading_never_writes([] {
        const RegistryKey key(RegistryHive::LocalMachine, "SOFTWARE\\Velmora");
        EXPECT_FALSE(exists(key));
        EXPECT_TRUE(values(key).empty());
        EXPECT_EQ(read(key, "InstallPath"), "<missing>");
        EXPECT_FALSE(RegistryKey(RegistryHive::LocalMachine, "SOFTWARE\\Missing").remove());
    });
}

// Another product's key as people and other programs write it: Windows paths with single
// backslashes, escapes the registry does not make, a NUL byte, CR LF, comments, blanks around
// the brackets, a byte-order mark. It reads as written, and writing and then removing our key
// gives back the very bytes of the file.
TEST_F(RegistryTest, LinesTheProgramDoesNotChangeStayByteForByte) {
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
    EXPECT_EQ(values(key), (Values{{"InstallLocation", "C:\\Program Files\\Other Game"},
                                   {"Odd", "\\x\\q\\"},
                                   {"Nul", std::string("a\0b", 3)},
                                   {"Kept=Name", "\\server\\share"}}));

    const RegistryKey ours(RegistryHive::LocalMachine, "SOFTWARE\\Velmora");
    ASSERT_FALSE(ours.set_value("InstallPath", "C:\\Games\\Velmora"));
    ASSERT_FALSE(ours.set_value("udid", "42"));
    ASSERT_FALSE(
        RegistryKey(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Sub").set_value("a", "b"));
    ASSERT_FALSE(ours.set_value("InstallPath", "D:\\Velmora"));
    const std::string written = velmora::testing::read_file(hive());
    EXPECT_TRUE(written.starts_with(other)) << written;
    EXPECT_EQ(written.substr(other.size()),
              "[SOFTWARE\\Velmora]\r\nInstallPath=D:\\\\Velmora\r\nudid=42\r\n\r\n"
              "[SOFTWARE\\Velmora\\Sub]\r\na=b\r\n\r\n");
    ASSERT_FALSE(ours.remove());
    EXPECT_EQ(velmora::testing::read_file(hive()), other);

    // A value of the other key that is changed is the only line that changes.
    ASSERT_FALSE(key.set_value("odd", "C:\\New"));
    std::string expected = other;
    expected.replace(expected.find("Odd=\\x\\q\\"), 9, "Odd=C:\\\\New");
    EXPECT_EQ(velmora::testing::read_file(hive()), expected);
}

// Several values in one change give the very bytes that writing them one by one gives, into a
// hive with another key and with a key that already holds some of them.
TEST_F(RegistryTest, ValuesWrittenTogetherGiveTheBytesOfOneByOne) {
    const std::string start =
        "; hand\r\n[SOFTWARE\\Other]\r\nv=C:\\x\r\n\r\n[SOFTWARE\\Velmora]\r\nb=old\r\n";
    const Values wanted{{"a", "1"}, {"B", "2"}, {"c", "C:\\Games"}, {"a", "4"}};
    const RegistryKey key(RegistryHive::LocalMachine, "SOFTWARE\\Velmora");
    const RegistryKey fresh(RegistryHive::LocalMachine, "SOFTWARE\\New");
    std::string one_by_one;
    for (const bool together : {false, true}) {
        velmora::testing::write_file(hive(), start);
        for (const RegistryKey* target : {&key, &fresh}) {
            if (together) {
                ASSERT_FALSE(target->set_values(wanted));
            } else {
                for (const auto& [name, text] : wanted) {
                    ASSERT_FALSE(target->set_value(name, text));
                }
            }
        }
        const std::string written = velmora::testing::read_file(hive());
        EXPECT_TRUE(written.starts_with(start.substr(0, start.find("[SOFTWARE\\Velmora]"))));
        if (together) {
            EXPECT_EQ(written, one_by_one);
        }
        one_by_one = written;
    }
    EXPECT_EQ(values(key), (Values{{"b", "2"}, {"a", "4"}, {"c", "C:\\Games"}}));
    EXPECT_EQ(values(fresh), (Values{{"a", "4"}, {"B", "2"}, {"c", "C:\\Games"}}));
    // Nothing to change writes nothing; a key path the registry cannot hold fails.
    fs::last_write_time(hive(), fs::file_time_type{});
    EXPECT_FALSE(key.set_values(values(key)));
    EXPECT_EQ(fs::last_write_time(hive()), fs::file_time_type{});
    EXPECT_TRUE(RegistryKey(RegistryHive::LocalMachine, "a]b").set_values(wanted));
}

TEST_F(RegistryTest, RemovingAKeyRemovesItsSubkeysAndNothingBeside) {
    const auto key = [](const char* path) { return RegistryKey(RegistryHive::LocalMachine, path); };
    ASSERT_FALSE(key("A\\Product").set_value("v", "1"));
    ASSERT_FALSE(key("A\\Product\\Sub\\Deeper").set_value("v", "2"));
    ASSERT_FALSE(key("A\\ProductTwo").set_value("v", "3"));
    ASSERT_FALSE(key("A").set_value("v", "4"));
    ASSERT_FALSE(key("a\\product").remove());
    EXPECT_FALSE(exists(key("A\\Product")));
    EXPECT_FALSE(exists(key("A\\Product\\Sub\\Deeper")));
    EXPECT_EQ(read(key("A\\ProductTwo"), "v"), "3");
    EXPECT_EQ(read(key("A"), "v"), "4");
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
    const RegistryKey ours(RegistryHive::LocalMachine, "SOFTWARE\\Velmora");
    const RegistryKey other(RegistryHive::LocalMachine, "SOFTWARE\\Other");
    for (const auto& c : velmora::testing::unreadable_hives()) {
        if (!lay_out(c)) {
            continue;
        }
        EXPECT_TRUE(ours.set_value("v", "1")) << c.name;
        EXPECT_TRUE(other.remove()) << c.name;
        std::optional<std::string> value;
        EXPECT_TRUE(other.value("v", value)) << c.name;
        expect_untouched(c);
    }
}

TEST_F(RegistryTest, AnUnwritableRootFailsTheWrites) {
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
    fs::create_symlink(elsewhere / "hive.ini", hive());
    ASSERT_FALSE(key.set_value("a", "1"));
    EXPECT_TRUE(fs::is_symlink(hive()));
    EXPECT_EQ(velmora::testing::read_file(elsewhere / "hive.ini"),
              "[SOFTWARE\\Other]\nv=1\n[SOFTWARE\\Velmora]\na=1\n\n");
    EXPECT_EQ(velmora::testing::names_in(elsewhere), std::set<std::string>{"hive.ini"});

    fs::remove(hive());
    fs::create_symlink(elsewhere / "missing.ini", hive());
    EXPECT_EQ(key.set_value("a", "2"), std::errc::no_such_file_or_directory);
    EXPECT_EQ(read(key, "a"), "<missing>");
    EXPECT_TRUE(fs::is_symlink(hive()));
    EXPECT_EQ(velmora::testing::names_in(elsewhere), std::set<std::string>{"hive.ini"});

    fs::remove(hive());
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
    constexpr int kProcesses = 40, kThreads = 2, kValuesEach = 5;
    const std::string path = "Software\\Vendor\\Shared";
    std::vector<pid_t> children;
    for (int writer = 0; writer < kProcesses; ++writer) {
        std::string program = VELMORA_REGISTRY_WRITER, prefix = "p" + std::to_string(writer),
                    count = std::to_string(kValuesEach), key = path;
        char* argv[] = {program.data(), key.data(), prefix.data(), count.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
        children.push_back(pid);
    }
    const RegistryKey key(RegistryHive::CurrentUser, path);
    std::vector<std::error_code> thread_errors(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int writer = 0; writer < kThreads; ++writer) {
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
    for (const auto& [name, text] : values(key)) {
        stored.insert(name);
    }
    EXPECT_EQ(stored, expected);
}

}  // namespace
}  // namespace velmora::platform
