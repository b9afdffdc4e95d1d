#pragma once

#include <QString>

#include "common/setup_error.hpp"

// Whether a process with this executable name runs (every folder counts); ProcessList when the
// processes cannot be listed.
SetupResult<bool> findProcess(const QString& exeName);
// Ends every process with this executable name at once; ProcessEnd when one could not be ended.
SetupResult<> endProcesses(const QString& exeName);

// The same as the Windows tools answer them, for the callers that go on whatever happens: a
// failure goes to the debug output, and counts as no process running.
bool isProcessRunning(const QString& exeName);
void killProcess(const QString& exeName);
