#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtTest>
#include <system_error>

#include "common/setup_error.hpp"

// Writes a file, making its folders; fails the test when it cannot.
inline void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// A file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The portable kind of a failure, so that system and generic errors compare; std::errc{} for
// none.
inline std::errc failureOf(const std::error_code& error) {
    return static_cast<std::errc>(error.default_error_condition().value());
}

// The portable kind of a result's failure, by its system cause; std::errc{} for a success.
template <class T>
inline std::errc failureOf(const SetupResult<T>& result) {
    return result ? std::errc{} : failureOf(result.error().cause());
}

namespace QTest {
// Failures show the error's message.
template <>
inline char* toString(const std::errc& error) {
    return qstrdup(error == std::errc{} ? "no error"
                                        : std::make_error_code(error).message().c_str());
}
}  // namespace QTest
