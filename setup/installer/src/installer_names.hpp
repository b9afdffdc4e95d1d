#pragma once

#include "common/required_names.hpp"

// The installer's own names that the event-report service, the resources built into the program
// and the registry values of earlier runs depend on; the names both setup programs share are in
// common/required_names.hpp. REQUIRED: change one only together with every peer that reads it.
namespace velmora::installer::names {

// The single-instance mutex of the installer.
inline constexpr char kInstallerMutex[] = "com.installer.vm";

// The resources the install copies out: 7-Zip and its library under this folder, and the
// payload archive.
inline constexpr char kToolFolder[] = ":/tool/";
inline constexpr char kPayloadFile[] = "app.zip";

// The configuration file and its keys, matched without regard to letter case.
inline constexpr char kConfigFile[] = ":/config/config.ini";
inline constexpr char kTermsKey[] = "Proto/UserProto";
inline constexpr char kPrivacyKey[] = "Proto/PrivacyProto";
inline constexpr char kCompanyKey[] = "ProjectInfo/CompanyName";
inline constexpr char kProductKey[] = "ProjectInfo/ProductName";

// The short identifier of the installer's file name, kept under the user's key
// "Software\<company>\<product>".
inline constexpr char kShortIdValue[] = "shortId";

// The installer's events.
using velmora::setup::names::Event;
inline constexpr Event kClickChangePath{"16-001", "click_change_path"};
inline constexpr Event kClickInstall{"16-002", "click_install"};
// "16-003": the content is this prefix, the progress value in decimal and "%".
inline constexpr Event kInstallProgress{"16-003", "install_progress_"};
// "16-004": the content is this prefix followed by the product version.
inline constexpr Event kInstallFinished{"16-004", "download_completed_"};
inline constexpr Event kClickClose{"16-005", "click_close"};
inline constexpr Event kCloseConfirmed{"16-006", "click_close_y"};
inline constexpr Event kCloseCancelled{"16-007", "click_close_n"};

}  // namespace velmora::installer::names
