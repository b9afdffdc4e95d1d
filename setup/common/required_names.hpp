#pragma once

// The names that the other program, the launcher and the files already on users' machines
// depend on. REQUIRED: change one only together with every peer that reads it.
namespace velmora::setup::names {

// The uninstall entry's key, below HKEY_LOCAL_MACHINE, and its values, in the order written.
inline constexpr char kUninstallRoot[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr char kDisplayIcon[] = "DisplayIcon";
inline constexpr char kDisplayName[] = "DisplayName";
inline constexpr char kDisplayVersion[] = "DisplayVersion";
inline constexpr char kUninstallString[] = "UninstallString";
inline constexpr char kInstallPath[] = "InstallPath";
inline constexpr char kExeName[] = "ExeName";
inline constexpr char kDeviceId[] = "udid";
inline constexpr char kVersion[] = "version";

// The files of an install folder, which the programs find each other by.
inline constexpr char kLauncherFile[] = "Velmora.exe";
inline constexpr char kUninstallerFile[] = "uninstall.exe";
inline constexpr char kDelayDeleteBatchFile[] = "uninstallDelay.bat";
// A shortcut is the product name followed by this.
inline constexpr char kShortcutSuffix[] = ".lnk";

// The machine-wide mutex that whichever setup program starts first takes and holds for its life,
// the uninstaller's self-delete batch after it: both programs write the machine-wide key and the
// programs folder.
inline constexpr char kSetupMutex[] = "com.setup.vm";

// One event as the event-report service receives it: "event_id" and "event_content".
struct Event {
    const char* id;
    const char* content;
};

}  // namespace velmora::setup::names
