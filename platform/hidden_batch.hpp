#pragma once

#include <filesystem>
#include <optional>

namespace velmora::platform {

// Starts a batch file hidden and detached, in a session of its own, so that it runs on after
// this program has ended (Windows: the shell's "open" verb with the window hidden). Linux: this
// program is started again in its batch mode, which interprets the file; false when that start
// fails.
bool open_hidden_batch(const std::filesystem::path& file);

// The batch mode: when the command line asks for it, runs the batch file it names and gives the
// exit code to end with; none for every other command line. The program's entry calls this
// before anything else. Windows: always none, the shell runs the batch.
//
// The Linux interpreter knows only the six commands of the uninstaller's self-delete batch:
//   @echo off / TIMEOUT /T 1 / SET DEL_DIR=%~dp0 / CD %~dp0.. / taskkill /IM uninstall.exe /
//   RD /S /Q "%DEL_DIR%"
// A file with any other line (or RD before SET) is refused as a whole before anything runs, and
// the refusal is written to the standard error.
std::optional<int> run_batch_mode(int argc, char** argv);

}  // namespace velmora::platform
