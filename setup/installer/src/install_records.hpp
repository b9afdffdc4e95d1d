#pragma once

#include <QString>

#include "common/setup_error.hpp"

// What the installer reads back from an earlier install and keeps beside it: values of the
// product's uninstall entry, the short identifier under the user's key, and the environment
// text of the default folder.
namespace velmora::installer {

// One value of the product's uninstall entry (64-bit view); empty when it is not there.
SetupResult<QString> uninstallEntryValue(const QString& name);
// The same, read where a value that cannot be read counts as missing (the error is logged).
QString uninstallEntryValueOrEmpty(const QString& name);

// The device identifier: the one the uninstall entry stores, else the machine identifier in
// lower-case hexadecimal (empty when neither can be read).
QString deviceId();

// Keeps the short identifier under the user's key of the company and product.
SetupResult<> writeShortId(const QString& company, const QString& product, const QString& shortId);

// Environment text with its %NAME% variables expanded.
QString expandEnvironment(const QString& text);

}  // namespace velmora::installer
