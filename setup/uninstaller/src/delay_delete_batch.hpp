#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <optional>
#include <string_view>

#include "common/setup_error.hpp"
#include "platform/owned_descriptor.hpp"

// The self-delete batch, "uninstallDelay.bat": the running uninstaller's file cannot be deleted
// while it runs, so the program leaves this batch in the folder it removed and starts it hidden
// as it ends; the batch deletes the folder's remainder, itself included. On a system without
// cmd the program runs the batch itself, in a hidden copy: it checks the file against the text
// it writes, byte for byte, and then takes the steps that text stands for.

// The batch file's path for an install folder: every "/" of the folder turned into `separator`,
// then `separator` and "uninstallDelay.bat".
QString delayDeleteBatchPath(const QString& installPath, QChar separator);

// The six lines of the batch, each ended by a line feed: wait a second, ask the remaining
// uninstallers to close, delete the batch's own folder. The folder is quoted wherever it is
// expanded, so that "&" or "^" in it stays part of the path.
QByteArray delayDeleteBatchText();

// The batch file to leave behind in the install folder `installPath`, with `separator` as the
// system's path separator: only in the product's own folder (NotProductFolder), while it is
// still there as a folder of its own, neither a link nor a mount root (SelfDelete, the cause
// telling which).
SetupResult<QString> delayDeleteBatchFor(const QString& installPath, const QString& productName,
                                         QChar separator);

// Writes the batch text into `file` as a new file, after removing whatever had that name (a
// link is removed, never written through); the folder holding it must not be a link.
SetupResult<> writeDelayDeleteBatchFile(const QString& file);

// Starts this program hidden, detached and in a session of its own on the batch `file`, so that
// the batch runs on after this program has ended. The batch inherits `setupLock`, the handle of
// the setup programs' mutex when this program holds it, and so holds the mutex from its start.
SetupResult<> startDelayDeleteBatch(const QString& file,
                                    std::optional<velmora::platform::NativeHandle> setupLock);

// Whether `text` is the batch, byte for byte; BatchRefused names its first line that differs
// ("N: <line>", a missing line as "(missing)").
SetupResult<> checkBatchText(std::string_view text);

// Whether the command line asks for the batch mode; the program's entry asks before anything
// else.
bool isBatchCommandLine(int argc, char** argv);

// Runs the batch file that the command line names and gives the exit code to end with, 0 only
// when every step succeeded. A file that is not a regular file (a link, a FIFO), that is not
// exactly the batch, or that lies in a folder not named after the product is refused before
// anything runs; refusals and failures go to the standard error. The batch holds the setup
// programs' mutex for its whole run, the one handed down by the uninstaller, else one taken
// itself; while another setup program holds it, it refuses.
int runBatchMode(int argc, char** argv);
