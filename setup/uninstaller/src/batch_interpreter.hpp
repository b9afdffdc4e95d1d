#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/owned_descriptor.hpp"

// The self-delete batch on a system without its shell: the uninstaller starts a hidden copy of
// itself that interprets the batch file, and knows no batch but its own.

// Starts this program hidden, detached and in a session of its own on the batch `file`, so that
// the batch runs on after this program has ended. The batch inherits `setupLock`, the handle of
// the setup programs' mutex when this program holds it, and so holds the mutex from its start.
std::error_code startDelayDeleteBatch(const QString& file,
                                      std::optional<velmora::platform::NativeHandle> setupLock);

// Why `text` is not the self-delete batch: "refused line N: <line>" for its first line that
// differs (a missing line reads "(missing)"); none when it is the batch, byte for byte.
std::optional<std::string> batchRefusal(std::string_view text);

// The batch mode: when the command line asks for it, runs the batch file it names and gives
// the exit code to end with, 0 only when every step succeeded; none for every other command
// line. The program's entry calls this before anything else. A file that is not a regular file
// (a link, a FIFO), that is not exactly the batch, or that lies in a folder not named after the
// product is refused before anything runs; refusals and failures go to the standard error.
// The batch holds the setup programs' mutex for its whole run, the one handed down by the
// uninstaller, else one taken itself; while another setup program holds it, it refuses.
std::optional<int> runBatchMode(int argc, char** argv);
