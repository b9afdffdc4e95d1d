#pragma once

#include <QString>

#include "common/setup_error.hpp"

// Copies a file out of the resources (or anywhere) to `destination`, replacing nothing; the
// copy is writable by its owner and, with `executable`, runnable. TemporaryFiles, naming the
// destination, when any step fails.
SetupResult<> copyResourceFile(const QString& source, const QString& destination, bool executable);

// The template of the private temporary folder that holds the tools and the payload copied out
// for one install: "velmora-installer-tools-" and six random characters in the temporary folder.
QString toolsFolderTemplate();
// Removes the tools folders that earlier installers left when they were ended before they could
// remove them (only real folders of this user, of exactly that name, never through a link).
void removeLeftoverToolsFolders();
