#pragma once

#include <QString>

namespace velmora::installer {

// Hands one of the installer's usage events to the process's event reporter.
void reportEvent(const QString& id, const QString& content);

}  // namespace velmora::installer
