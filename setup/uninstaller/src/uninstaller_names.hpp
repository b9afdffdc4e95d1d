#pragma once

#include "common/required_names.hpp"

// The uninstaller's own names that the event service, the other setup program and the files it
// leaves on users' machines depend on; those the two programs share are in
// common/required_names.hpp. REQUIRED: change one only together with every peer that reads it.
namespace velmora::uninstaller::names {

using namespace velmora::setup::names;

// The single-instance mutex of the uninstaller, machine-wide.
inline constexpr char kMutex[] = "com.uninstaller.vm";

// The command line on which the program runs its self-delete batch: this flag, then the file.
inline constexpr char kBatchModeFlag[] = "--run-hidden-batch";

// The uninstaller's events.
inline constexpr Event kClickUninstall{"17-001", "click_unistall"};
inline constexpr Event kClickCancel{"17-002", "click_cancel"};
inline constexpr Event kUninstallStart{"17-003", "unistall_start"};
inline constexpr Event kUninstallFinish{"17-004", "unistall_finish"};
inline constexpr Event kClickUninstallFinish{"17-005", "click_unistall_finish"};
inline constexpr Event kClickClose{"17-006", "click_close"};

}  // namespace velmora::uninstaller::names
