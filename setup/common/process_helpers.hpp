#pragma once

#include <QString>
#include <QStringList>

// True when a process with this executable name is running (every folder counts).
bool isProcessRunning(const QString& exeName);
// Ends every process with this executable name at once; reports nothing.
void killProcess(const QString& exeName);

// The Windows tools behind the two helpers, kept as plain text functions.
QStringList tasklistArguments(const QString& exeName);
QString taskkillCommand(const QString& exeName);
// Whether tasklist's output lists the name: as given, or failing that in lower case.
bool tasklistListsProcess(const QString& output, const QString& exeName);
