/*
 * Tests the path-addressed settings wrapper against hives laid out by the RegistryRootTest
 * fixture. Reads must create no key, file or folder; a hive that cannot be read must fail writes
 * and stay unchanged; and the hive named at the front of a path decides which hive the rest of the
 * path lives in.
 */
#include "common/registry_settings.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/registry.hpp"
#include "qt_printers.hpp"
#include "testing/registry_hives.hpp"

namespace {

using velmora::platform::RegistryHive;
using velmora::platform::RegistryKey;
using RegistrySettingsTest = velmora::testing::RegistryRootTest;

// Reads of every kind through the settings object leave the hive file and its folder as they
// were: no key, no file, no folder made.
TEST_F(RegistrySettingsTest, ReadingNeverWrites) {
    expect_reading_never_writes([] {
        RegistrySettings settings("HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora");
        EXPECT_FALSE(settings.exists().value());
        EXPECT_TRUE(settings.value("InstallPath").value().isEmpty());
        EXPECT_TRUE(settings.values().value().isEmpty());
    });
}

// A hive that cannot be read fails the settings' writes and stays as it was.
TEST_F(RegistrySettingsTest, AHiveThatCannotBeReadFailsTheWrites) {
    for (const auto& c : velmora::testing::unreadable_hives()) {
        // Layouts that cannot be set up here are skipped rather than failed.
        if (!lay_out(c)) {
            continue;
        }
        EXPECT_FALSE(
            RegistrySettings("HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora").setValue("v", "1").ok())
            << c.name;
        expect_untouched(c);
    }
}

TEST_F(RegistrySettingsTest, NamesTheHiveInItsPath) {
    RegistrySettings entry("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product");
    ASSERT_TRUE(entry.setValue("InstallPath", "/opt/Velmora"));
    EXPECT_TRUE(entry.exists().value());
    std::optional<std::string> stored;
    // RegistryKey's value and exists return false together with a filled result, so the assertions
    // expect false.
    ASSERT_FALSE(RegistryKey(RegistryHive::LocalMachine, "SOFTWARE\\Vendor\\Product")
                     .value("InstallPath", stored));
    EXPECT_EQ(stored, "/opt/Velmora");
    ASSERT_TRUE(RegistrySettings("HKEY_CURRENT_USER\\Software\\Vendor\\Product\\Sub")
                    .setValue("shortId", "7"));
    RegistrySettings vendor("HKEY_CURRENT_USER\\Software\\Vendor");
    // Removing Product from its parent takes its subkey Sub with it, while the other hive's key
    // keeps its value.
    ASSERT_TRUE(vendor.remove("Product"));
    bool present = true;
    ASSERT_FALSE(
        RegistryKey(RegistryHive::CurrentUser, "Software\\Vendor\\Product\\Sub").exists(present));
    EXPECT_FALSE(present);
    EXPECT_EQ(entry.value("InstallPath").value(), "/opt/Velmora");

    // A hive name outside those handled fails writes, exists and reads alike, the read with a
    // Registry error.
    RegistrySettings unknown("HKEY_CLASSES_ROOT\\x");
    EXPECT_FALSE(unknown.setValue("a", "1"));
    EXPECT_FALSE(unknown.exists());
    EXPECT_EQ(unknown.value("a").error().kind(), SetupErrorKind::Registry);
}

}  // namespace
