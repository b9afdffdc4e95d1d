#pragma once

#include <QString>

// Copies a file out of the resources (or anywhere) to `destination`, replacing nothing; the
// copy is writable by its owner and, with `executable`, runnable. False when any step fails.
bool copyResourceFile(const QString& source, const QString& destination, bool executable);
