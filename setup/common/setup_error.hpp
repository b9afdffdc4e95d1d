#pragma once

#include <QString>
#include <string>
#include <system_error>

#include "foundation/result.hpp"

// Why a step of the installer or the uninstaller failed. Every kind has one text for the user,
// in the list in setup_error.cpp (context "SetupError" of the catalogues); add a kind there
// together with its text.
enum class SetupErrorKind {
    RegistryNotWritable,  // the uninstall entry cannot be written: refused before extracting
    TemporaryFiles,       // the temporary folder or the tools in it could not be made
    ToolNotRunnable,      // 7-Zip could not be started from the temporary folder
    NotAbsolute,          // the install folder is refused before anything is written ...
    Link,
    NotEmpty,
    NotEnoughSpace,
    NotWritable,
    Extraction,    // 7-Zip failed, or the files could not be moved into place
    Registration,  // a value of the uninstall entry could not be written
    Registry,      // a hive could not be read or written (the detail names its file)
    // The uninstaller's:
    NoInstallFolder,   // the uninstaller has no folder to remove: none recorded, its own no product
    NotProductFolder,  // a folder that the uninstaller refuses to remove: not named as the product
    RegistryNotReadable,  // the uninstall entry cannot be read: nothing is removed
    EntryNotRemoved,      // the uninstall entry cannot be removed: it stays with the uninstaller
    // Failures that no window shows, for the debug output and the hidden self-delete batch's
    // diagnostics (the catalogues need not hold them):
    ProcessList,        // the running processes could not be listed
    ProcessEnd,         // a running process could not be ended
    Mutex,              // a single-instance mutex could not be made
    EventsUnsent,       // events were still unsent when the program ended
    SelfDelete,         // the self-delete batch cannot be left in the folder, or started
    BatchUnreadable,    // the batch's file cannot be read ...
    BatchRefused,       // ... or is not the text the uninstaller writes
    OtherSetupRunning,  // the batch waits for no other setup program: it refuses
    BatchStepFailed,    // a step of the batch failed
};

// One failure: its kind, what is known of the cause for the user ("%1" of the kind's text: a
// path, 7-Zip's last line) and the system's error where there is one.
class SetupError {
public:
    SetupError(SetupErrorKind kind, QString detail = QString(), std::error_code cause = {})
        : kind_(kind), detail_(std::move(detail)), cause_(cause) {}

    SetupErrorKind kind() const { return kind_; }
    const QString& detail() const { return detail_; }
    std::error_code cause() const { return cause_; }

    // The kind's text in the user's language, with the detail in place of "%1".
    QString text() const;
    // The kind's text in English with the detail and the cause, for the debug output.
    std::string debug() const;

private:
    SetupErrorKind kind_;
    QString detail_;
    std::error_code cause_;
};

// The setup programs' results: a value (none for void) or exactly one SetupError.
template <class T = void>
using SetupResult = velmora::Result<T, SetupError>;
