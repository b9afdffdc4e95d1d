#pragma once

#include <QString>

namespace velmora::installer {

// One value of the product's uninstall entry (64-bit view); empty when it is not there.
QString uninstallEntryValue(const QString& name);

// Keeps the short identifier under the user's key of the company and product.
void writeShortId(const QString& company, const QString& product, const QString& shortId);

// Environment text with its %NAME% variables expanded.
QString expandEnvironment(const QString& text);

}  // namespace velmora::installer
