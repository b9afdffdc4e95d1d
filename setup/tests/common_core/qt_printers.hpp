#pragma once

// GoogleTest printers for the Qt values the setup suites compare, so that a failed check shows
// them as text instead of a dump of their bytes. Every test file that compares Qt values
// includes this header (before its first check), so that all of them print alike.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>
#include <ostream>
#include <string>

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << ::testing::PrintToString(bytes.toStdString());
}

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << ::testing::PrintToString(text.toStdString());
}

inline void PrintTo(const QVariant& value, std::ostream* out) {
    if (!value.isValid()) {
        *out << "QVariant()";
        return;
    }
    *out << "QVariant(" << value.typeName() << ", " << ::testing::PrintToString(value.toString())
         << ")";
}

template <typename First, typename Second>
void PrintTo(const QPair<First, Second>& pair, std::ostream* out) {
    *out << "(" << ::testing::PrintToString(pair.first) << ", "
         << ::testing::PrintToString(pair.second) << ")";
}

// Keys with their values; GoogleTest alone would print only the values.
template <typename Key, typename Value>
void PrintTo(const QMap<Key, Value>& map, std::ostream* out) {
    *out << "{";
    const char* separator = " ";
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        *out << separator << ::testing::PrintToString(it.key()) << ": "
             << ::testing::PrintToString(it.value());
        separator = ", ";
    }
    *out << (map.isEmpty() ? "}" : " }");
}
