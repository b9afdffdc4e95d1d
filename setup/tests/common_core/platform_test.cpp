#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/environment.hpp"
#include "platform/file_mode.hpp"
#include "platform/named_mutex.hpp"
#include "platform/registry.hpp"
#include "platform/shell_folders.hpp"
#include "common/registry_settings.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace {

using velmora::platform::RegistryHive;
using velmora::platform::RegistryKey;
using velmora::testing::ScopedEnv;
using velmora::testing::TempDir;
using Values = std::vector<std::pair<std::string, std::string>>;

class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() { env.set("VELMORA_REGISTRY_ROOT", root.path().string()); }

    TempDir root;
    ScopedEnv env;
};

TEST_F(RegistryTest, ValuesKeepTheOrderOfTheirFirstWriteAndSurviveANewReader) {
    const RegistryKey key(RegistryHive::LocalMachine, "SOFTWARE\\Vendor\\Product");
    ASSERT_TRUE(key.set_value("b", "2"));
    ASSERT_TRUE(key.set_value("a", "1"));
    ASSERT_TRUE(key.set_value("B", "3"));  // names match without regard to case
    const RegistryKey again(RegistryHive::LocalMachine, "software\\vendor\\PRODUCT\\");
    EXPECT_EQ(again.values(), (Values{{"b", "3"}, {"a", "1"}}));
    EXPECT_EQ(again.value("A"), "1");
    EXPECT_EQ(again.value("c"), std::nullopt);
    EXPECT_EQ(RegistryKey(RegistryHive::CurrentUser, "SOFTWARE\\Vendor\\Product").value("a"),
              std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(root / "HKEY_LOCAL_MACHINE.ini"));
}

TEST_F(RegistryTest, TextsThatLookLikeTheFileFormatComeBackUnchanged) {
    const RegistryKey key(RegistryHive::CurrentUser, "Software\\Odd");
    const Values odd = {{"[x]", "[y]"},      {"a=b", "c=d\\e"}, {"line\nbreak", "two\r\nlines"},
                        {"C:\\dir", "D:\\"}, {"empty", ""},     {"=", "=="}};
    for (const auto& [name, text] : odd) {
        ASSERT_TRUE(key.set_value(name, text)) << name;
    }
    EXPECT_EQ(key.values(), odd);
}

TEST_F(RegistryTest, CreatingAKeyMakesItEmptyAndKeepsWhatItHeld) {
    const RegistryKey key(RegistryHive::LocalMachine, "SOFTWARE\\New");
    EXPECT_FALSE(key.exists());
    ASSERT_TRUE(key.create());
    EXPECT_TRUE(key.exists());
    EXPECT_TRUE(key.values().empty());
    key.set_value("v", "1");
    ASSERT_TRUE(key.create());
    EXPECT_EQ(key.value("v"), "1");
}

TEST_F(RegistryTest, RemovingAKeyRemovesItsSubkeysAndNothingBeside) {
    const auto key = [](const char* path) { return RegistryKey(RegistryHive::LocalMachine, path); };
    key("A\\Product").set_value("v", "1");
    key("A\\Product\\Sub\\Deeper").set_value("v", "2");
    key("A\\ProductTwo").set_value("v", "3");
    key("A").set_value("v", "4");
    ASSERT_TRUE(key("a\\product").remove());
    EXPECT_FALSE(key("A\\Product").exists());
    EXPECT_FALSE(key("A\\Product\\Sub\\Deeper").exists());
    EXPECT_EQ(key("A\\ProductTwo").value("v"), "3");
    EXPECT_EQ(key("A").value("v"), "4");
    EXPECT_TRUE(key("A\\Missing").remove());
}

TEST_F(RegistryTest, AnUnwritableRootFailsTheWrites) {
    env.set("VELMORA_REGISTRY_ROOT", (root / "file").string() + "/below");
    velmora::testing::write_file(root / "file", "not a folder");
    const RegistryKey key(RegistryHive::LocalMachine, "SOFTWARE\\X");
    EXPECT_FALSE(key.create());
    EXPECT_FALSE(key.set_value("a", "1"));
    EXPECT_EQ(key.value("a"), std::nullopt);
}

TEST_F(RegistryTest, SettingsNameTheHiveInTheirPathAndCreateTheKeyOnOpening) {
    RegistrySettings entry("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product");
    EXPECT_TRUE(entry.exists());
    EXPECT_TRUE(entry.values().isEmpty());
    ASSERT_TRUE(entry.setValue("InstallPath", "/opt/Velmora"));
    EXPECT_EQ(
        RegistryKey(RegistryHive::LocalMachine, "SOFTWARE\\Vendor\\Product").value("InstallPath"),
        "/opt/Velmora");
    RegistrySettings("HKEY_CURRENT_USER\\Software\\Vendor\\Product\\Sub").setValue("shortId", "7");
    RegistrySettings vendor("HKEY_CURRENT_USER\\Software\\Vendor");
    ASSERT_TRUE(vendor.remove("Product"));
    EXPECT_FALSE(RegistryKey(RegistryHive::CurrentUser, "Software\\Vendor\\Product\\Sub").exists());
    EXPECT_EQ(entry.value("InstallPath"), "/opt/Velmora");

    RegistrySettings unknown("HKEY_CLASSES_ROOT\\x");
    EXPECT_FALSE(unknown.setValue("a", "1"));
    EXPECT_FALSE(unknown.exists());
}

TEST(NamedMutexTest, TheSecondHolderFindsItTakenUntilTheFirstGoes) {
    const std::string name = "velmora-test-mutex-" + std::to_string(::getpid());
    using State = velmora::platform::NamedMutex::State;
    {
        auto first = velmora::platform::NamedMutex::create(name);
        ASSERT_EQ(first.state(), State::Owned);
        EXPECT_EQ(velmora::platform::NamedMutex::create(name).state(), State::AlreadyExists);
    }
    EXPECT_EQ(velmora::platform::NamedMutex::create(name).state(), State::Owned);
    std::filesystem::remove(std::filesystem::temp_directory_path() / (name + ".lock"));
}

TEST(EnvironmentTest, ExpandsSetVariablesAndTheProgramsFolderFallback) {
    ScopedEnv env;
    env.set("VELMORA_TEST_A", "alpha");
    env.set("VELMORA_TEST_UNSET", std::nullopt);
    env.set("ProgramW6432", std::nullopt);
    EXPECT_EQ(velmora::platform::expand_environment("%ProgramW6432%"), "/opt");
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
    env.set("VELMORA_COMMON_PROGRAMS", std::nullopt);
    EXPECT_EQ(velmora::platform::common_programs_dir(), "/usr/local/share/applications");
    env.set("VELMORA_COMMON_PROGRAMS", "/tmp/programs");
    EXPECT_EQ(velmora::platform::common_programs_dir(), "/tmp/programs");
    for (const char* unusable : {"", "relative/programs"}) {
        env.set("VELMORA_COMMON_PROGRAMS", unusable);
        EXPECT_EQ(velmora::platform::common_programs_dir(), std::nullopt) << unusable;
    }
}

TEST(FileModeTest, MakesAReadOnlyFileRunnable) {
    TempDir dir;
    velmora::testing::write_file(dir / "tool", "#!/bin/sh\n");
    std::filesystem::permissions(dir / "tool", std::filesystem::perms::owner_read);
    ASSERT_TRUE(velmora::platform::make_executable(dir / "tool"));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "tool").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_FALSE(velmora::platform::make_executable(dir / "missing"));
}

}  // namespace
