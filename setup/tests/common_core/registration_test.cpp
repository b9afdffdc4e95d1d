/*
 * Tests the values of the product's uninstall entry and the registration that writes them. Each
 * registration fixture points the registry root, home, Desktop, XDG folders and the all-users
 * Programs folder into a temporary folder through environment variables, then calls
 * registerProduct. That call writes the registry entry and then symbolic links to the launcher on
 * the Desktop and under Programs, listing in passedOver any link it could not make.
 * ReplacementCounter watches the hive's folder with inotify to prove that the whole entry lands in
 * exactly one rename of the hive file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/product_registration.hpp"
#include "common/registry_settings.hpp"
#include "qt_printers.hpp"
#include "testing/files.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"

namespace {

using Values = QList<QPair<QString, QString>>;
using velmora::testing::ScopedEnv;
using velmora::testing::TempDir;
using velmora::testing::write_file;

// The device id given to every registration; the expected values carry it under udid.
const QString kDeviceId = QStringLiteral("3837363534333231");

// The entry's values in the order the registration writes them; the tests compare whole lists, so
// order matters as much as content.
Values expectedValues(const QString& folder, const QString& launcher, const QString& uninstaller) {
    return {{"DisplayIcon", launcher},    {"DisplayName", "Velmora"},
            {"DisplayVersion", "1.0.19"}, {"UninstallString", uninstaller},
            {"InstallPath", folder},      {"ExeName", "Velmora.exe"},
            {"udid", kDeviceId},          {"version", "1.0.19"}};
}

// With a backslash separator each / of the folder becomes \, while the launcher is joined with /
// and the uninstaller with \; for D:/Games/X the folder is D:\Games\X and the launcher D:\Games\X/
// followed by the program name.
TEST(UninstallEntryValuesTest, WindowsFoldersTakeBackslashesButTheLauncherKeepsItsSlash) {
    const struct {
        QString installPath;
        QString folder;
    } cases[] = {
        {"C:/Program Files\\Velmora", "C:\\Program Files\\Velmora"},
        {"D:/Games/Velmora", "D:\\Games\\Velmora"},
        {"D:\\Velmora\\", "D:\\Velmora\\"},  // a trailing separator stays
    };
    // The install path is streamed on failure so that the failing case is named.
    for (const auto& c : cases) {
        EXPECT_EQ(uninstallEntryValues(c.installPath, kDeviceId, '\\'),
                  expectedValues(c.folder, c.folder + "/Velmora.exe", c.folder + "\\uninstall.exe"))
            << c.installPath.toStdString();
    }
}

// With a / separator the folder is left as given, and the entry's path is built under the
// local-machine Uninstall key from the product name.
TEST(UninstallEntryValuesTest, HereTheFolderKeepsItsForwardSlashes) {
    EXPECT_EQ(
        uninstallEntryValues("/opt/Velmora", kDeviceId, '/'),
        expectedValues("/opt/Velmora", "/opt/Velmora/Velmora.exe", "/opt/Velmora/uninstall.exe"));
    EXPECT_EQ(
        uninstallEntryPath(productName()),
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora");
}

// Counts the times a file of one folder is replaced by a rename into its place: each is one
// state of the file that a crash may leave. The moves out of their names are watched too, so
// that the kernel never merges two moves into place into one event.
class ReplacementCounter {
public:
    // The descriptor is non-blocking, so count() reads until read() finds nothing queued and
    // returns -1, instead of blocking.
    ReplacementCounter(const std::filesystem::path& folder, std::string name)
        : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name(std::move(name)) {
        EXPECT_GE(inotify_add_watch(fd, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO), 0);
    }
    ~ReplacementCounter() { close(fd); }

    int count() {
        // Aligned for inotify_event so the casts below read whole headers; the outer loop reads
        // again until the queue is empty, so 4096 bytes need not hold every event.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // Only a move into the watched name counts; an event with len 0 carries no name,
                // and IN_MOVED_FROM events are read and skipped.
                seen += (event->mask & IN_MOVED_TO) && event->len > 0 && name == event->name;
                // Each record is the fixed header followed by len bytes of padded name, so the
                // next one starts after both.
                at += sizeof(inotify_event) + event->len;
            }
        }
        // seen keeps growing over calls, so a second count() adds only the moves made since the
        // first.
        return seen;
    }

private:
    int fd;
    std::string name;
    int seen = 0;
};

// A machine of temporary folders: registry, home (with its desktop), data home and Programs.
class RegistrationTest : public ::testing::Test {
protected:
    // Only the Desktop and the launcher exist beforehand, so the Programs folder and the product
    // folder inside it must be made by the registration itself.
    RegistrationTest() {
        env.set("VELMORA_REGISTRY_ROOT", (root / "registry").string());
        env.set("HOME", (root / "home").string());
        env.set("XDG_CONFIG_HOME", (root / "home/.config").string());
        env.set("XDG_DATA_HOME", (root / "home/.local/share").string());
        env.set("VELMORA_COMMON_PROGRAMS", (root / "programs").string());
        std::filesystem::create_directories(root / "home/Desktop");
        // An absolute path inside root, used by every test as the folder that holds the launcher.
        installPath = path("install/Velmora");
        write_file(root / "install/Velmora/Velmora.exe", "launcher");
    }

    QString path(const std::string& sub) const {
        return QString::fromStdString((root / sub).string());
    }

    // Where a link points, or empty when the file is not a link.
    static QString linkTarget(const QString& link) { return QFileInfo(link).symLinkTarget(); }

    TempDir root;
    ScopedEnv env;
    QString installPath;
};

// A first registration passes over nothing; both links are symbolic links to the launcher, one on
// the Desktop and one in a product folder under Programs.
TEST_F(RegistrationTest, WritesTheEntryInOrderAndLinksTheLauncherOnTheDesktopAndInPrograms) {
    EXPECT_EQ(registerProduct(installPath, kDeviceId).value().passedOver, QStringList());
    RegistrySettings entry(uninstallEntryPath("Velmora"));
    EXPECT_EQ(entry.values().value(), expectedValues(installPath, installPath + "/Velmora.exe",
                                                     installPath + "/uninstall.exe"));
    const QString launcher = installPath + "/Velmora.exe";
    EXPECT_EQ(linkTarget(path("home/Desktop/Velmora.lnk")), launcher);
    EXPECT_EQ(linkTarget(path("programs/Velmora/Velmora.lnk")), launcher);
}

// A second run overwrites udid in its place and keeps the unrelated Publisher value: 8 written
// values plus 1 kept make 9. A plain file and a foreign symlink at the link paths are both
// replaced.
TEST_F(RegistrationTest, ASecondInstallRewritesTheValuesKeepsOthersAndReplacesTheLinks) {
    RegistrySettings entry(uninstallEntryPath("Velmora"));
    ASSERT_TRUE(entry.setValue("udid", "old"));
    ASSERT_TRUE(entry.setValue("Publisher", "kept"));
    write_file(root / "home/Desktop/Velmora.lnk", "an old shortcut");
    std::filesystem::create_directories(root / "programs/Velmora");
    std::filesystem::create_symlink("/elsewhere/Velmora.exe",
                                    root / "programs/Velmora/Velmora.lnk");

    EXPECT_TRUE(registerProduct(installPath, kDeviceId).ok());
    const Values values = entry.values().value();
    ASSERT_EQ(values.size(), 9);
    EXPECT_EQ(values[0], (QPair<QString, QString>{"udid", kDeviceId}));
    EXPECT_EQ(values[1], (QPair<QString, QString>{"Publisher", "kept"}));
    EXPECT_EQ(entry.value("InstallPath").value(), installPath);
    EXPECT_EQ(linkTarget(path("home/Desktop/Velmora.lnk")), installPath + "/Velmora.exe");
    EXPECT_EQ(linkTarget(path("programs/Velmora/Velmora.lnk")), installPath + "/Velmora.exe");
    // Only the shortcut may be left on the Desktop, so nothing made on the way to replacing it may
    // remain beside it.
    EXPECT_EQ(
        QDir(path("home/Desktop")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot),
        QStringList{"Velmora.lnk"});
}

// An empty all-users Programs variable counts as unset: the link goes under the data home's
// applications folder, and the programs folder is never made.
TEST_F(RegistrationTest, WithoutTheAllUsersProgramsFolderTheUsersOwnIsUsed) {
    env.set("VELMORA_COMMON_PROGRAMS", "");
    EXPECT_TRUE(registerProduct(installPath, kDeviceId).ok());
    EXPECT_EQ(linkTarget(path("home/.local/share/applications/Velmora/Velmora.lnk")),
              installPath + "/Velmora.exe");
    EXPECT_FALSE(QFileInfo::exists(path("programs")));
}

TEST_F(RegistrationTest, ALinkThatCannotBeMadeIsPassedOverAndTheInstallStands) {
    // The Programs folder cannot be made (a file stands in its way); the desktop is missing.
    write_file(root / "programs", "a file");
    std::filesystem::remove(root / "home/Desktop");
    const auto result = registerProduct(installPath, kDeviceId);
    // Both failures are listed, Desktop first, while the registry entry is still written and the
    // missing Desktop is not recreated.
    EXPECT_EQ(result.value().passedOver, (QStringList{path("home/Desktop/Velmora.lnk"),
                                                      path("programs/Velmora/Velmora.lnk")}));
    EXPECT_EQ(RegistrySettings(uninstallEntryPath("Velmora")).value("InstallPath").value(),
              installPath);
    EXPECT_FALSE(QFileInfo::exists(path("home/Desktop")));
}

// Because Programs/product is a symlink to another folder, its link is passed over and the other
// folder's file stays as it was; the Desktop link is still made.
TEST_F(RegistrationTest, AProductFolderInProgramsThatIsALinkIsNeverEntered) {
    // Another program's folder, linked in at Programs/Velmora, with its own shortcuts.
    write_file(root / "other/Velmora.lnk", "another program's shortcut");
    std::filesystem::create_directories(root / "programs");
    std::filesystem::create_directory_symlink(root / "other", root / "programs/Velmora");
    const auto result = registerProduct(installPath, kDeviceId);
    EXPECT_EQ(result.value().passedOver, QStringList{path("programs/Velmora/Velmora.lnk")});
    EXPECT_EQ(velmora::testing::read_file(root / "other/Velmora.lnk"),
              "another program's shortcut");
    EXPECT_EQ(linkTarget(path("home/Desktop/Velmora.lnk")), installPath + "/Velmora.exe");
}

// A writable registry passes; a hive file that cannot be parsed gives a Registry error, and a file
// standing where the registry folder should be gives an error with a cause.
TEST_F(RegistrationTest, TheWriteCheckTellsAnUnwritableRegistry) {
    EXPECT_TRUE(checkRegistrationWritable());
    // A hive the registry cannot read, then a registry folder that is a file.
    write_file(root / "registry/HKEY_LOCAL_MACHINE.ini", "not a hive\n");
    EXPECT_EQ(checkRegistrationWritable().error().kind(), SetupErrorKind::Registry);
    std::filesystem::remove_all(root / "registry");
    write_file(root / "registry", "a file");
    EXPECT_TRUE(checkRegistrationWritable().error().cause());
}

// A registry failure is reported as a Registration error with its cause, and it comes before the
// links: no Desktop link and no product folder under Programs.
TEST_F(RegistrationTest, ARegistryThatCannotBeWrittenFailsTheRegistrationBeforeAnyLink) {
    // The registry's folder is a file: no hive can be written.
    write_file(root / "registry", "a file");
    const auto result = registerProduct(installPath, kDeviceId);
    EXPECT_EQ(result.error().kind(), SetupErrorKind::Registration);
    EXPECT_TRUE(result.error().cause());
    EXPECT_FALSE(QFileInfo(path("home/Desktop/Velmora.lnk")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(path("programs/Velmora")));
}

// The entry is one state of the hive: a crash before the write leaves no entry, after it the
// whole entry. Other keys, and an entry that a killed run left half-written, end as one would
// write them value by value.
TEST_F(RegistrationTest, WritesTheWholeEntryInOneReplacementOfTheHive) {
    const std::string other = "[SOFTWARE\\Other]\r\nDisplayName=Other\r\n\r\n";
    const std::string half =
        "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora]\r\n"
        "DisplayIcon=old\r\nDisplayName=Velmora\r\n";
    // Three starting hives: none, another key only, and another key followed by a partly written
    // entry; each must end with exactly one rename into the hive's name.
    for (const std::string& before : {std::string(), other, other + half}) {
        write_file(root / "registry/HKEY_LOCAL_MACHINE.ini", before);
        // Made after the hive is laid out, so only the registration's replacements are counted.
        ReplacementCounter replacements(root / "registry", "HKEY_LOCAL_MACHINE.ini");
        ASSERT_TRUE(registerProduct(installPath, kDeviceId).ok());
        EXPECT_EQ(replacements.count(), 1);
        const std::string written =
            velmora::testing::read_file(root / "registry/HKEY_LOCAL_MACHINE.ini");
        // For the two cases that hold the other key, the prefix is that whole section, which must
        // still lead the written file.
        EXPECT_TRUE(written.starts_with(before.substr(0, other.size()))) << written;
        // Even from a half-written entry the values end exactly as a fresh write gives them, the
        // old DisplayIcon replaced.
        EXPECT_EQ(RegistrySettings(uninstallEntryPath("Velmora")).values().value(),
                  expectedValues(installPath, installPath + "/Velmora.exe",
                                 installPath + "/uninstall.exe"));
    }
}

}  // namespace
