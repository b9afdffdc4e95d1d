#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "testing/files.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"

namespace velmora::testing {

// A hive file that is there but cannot be read or understood: the text written, and how the
// file is spoilt after that (if at all).
struct UnreadableHive {
    const char* name;
    std::string text;
    std::function<void(const std::filesystem::path&)> spoil;
};

inline std::vector<UnreadableHive> unreadable_hives() {
    namespace fs = std::filesystem;
    return {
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
}

// A registry of the test's own: VELMORA_REGISTRY_ROOT names a fresh folder.
class RegistryRootTest : public ::testing::Test {
protected:
    RegistryRootTest() { env.set("VELMORA_REGISTRY_ROOT", root.path().string()); }

    std::filesystem::path hive() const { return root / "HKEY_LOCAL_MACHINE.ini"; }

    // Lays `spoilt` out as the hive; false when it cannot stand for an unreadable hive here
    // (root reads a file of mode 000; the other cases stand for it there).
    bool lay_out(const UnreadableHive& spoilt) const {
        namespace fs = std::filesystem;
        fs::remove_all(hive());
        write_file(hive(), spoilt.text);
        if (spoilt.spoil) {
            spoilt.spoil(hive());
        }
        if (std::string(spoilt.name) == "not readable" && ::geteuid() == 0) {
            fs::permissions(hive(), fs::perms::owner_read | fs::perms::owner_write);
            return false;
        }
        return true;
    }

    // Expects the hive that lay_out laid out as it was.
    void expect_untouched(const UnreadableHive& spoilt) const {
        namespace fs = std::filesystem;
        if (fs::is_directory(hive())) {
            EXPECT_EQ(names_in(hive()), std::set<std::string>{"inside"});
        } else if (fs::is_symlink(hive()) || !fs::is_regular_file(hive())) {
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(hive()))) << spoilt.name;
        } else {
            fs::permissions(hive(), fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(read_file(hive()), spoilt.text) << spoilt.name;
        }
    }

    // Runs `read_everything` against a registry folder that does not exist, and against a hive
    // that holds another product's key: neither the folder nor a file is made, and the hive keeps
    // its bytes and its time.
    void expect_reading_never_writes(const std::function<void()>& read_everything) {
        namespace fs = std::filesystem;
        env.set("VELMORA_REGISTRY_ROOT", (root / "registry").string());
        read_everything();
        EXPECT_FALSE(fs::exists(root / "registry"));

        const std::string other = "[SOFTWARE\\Other]\nv=1\n";
        write_file(hive(), other);
        env.set("VELMORA_REGISTRY_ROOT", root.path().string());
        fs::last_write_time(hive(), fs::file_time_type{});
        read_everything();
        EXPECT_EQ(read_file(hive()), other);
        EXPECT_EQ(fs::last_write_time(hive()), fs::file_time_type{});
        EXPECT_EQ(names_in(root.path()), std::set<std::string>{"HKEY_LOCAL_MACHINE.ini"});
    }

    TempDir root;
    ScopedEnv env;
};

}  // namespace velmora::testing
