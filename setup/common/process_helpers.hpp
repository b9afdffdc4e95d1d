#pragma once

#include <QString>

// True when a process with this executable name is running (every folder counts).
bool isProcessRunning(const QString& exeName);
// Ends every process with this executable name at once; reports nothing to the caller.
void killProcess(const QString& exeName);
