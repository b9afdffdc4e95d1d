#pragma once

#include <QByteArray>

// What a system tool wrote, up to its first zero byte (the text's end for the tool).
inline QByteArray untilFirstZero(const QByteArray& bytes) {
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}
