#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QtTest>

// The files of the installer's suites: written, read, listed and laid out in a few words.

inline void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entries of a folder, hidden ones included.
inline QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every path below `folder`, files and folders, with their contents: what a check must leave
// as it was.
inline QStringList snapshot(const QString& folder) {
    QStringList out;
    for (const QString& name : entries(folder)) {
        const QString path = folder + "/" + name;
        const QFileInfo info(path);
        out << (info.isSymLink() ? name + " -> " + info.symLinkTarget()
                                 : name + ":" + QString::fromUtf8(readFile(path)));
        if (info.isDir() && !info.isSymLink()) {
            for (const QString& inner : snapshot(path)) {
                out << name + "/" + inner;
            }
        }
    }
    return out;
}

// Lays out `paths` below `folder`: "a/b" is a file holding "a/b" ("a/b=text" one holding text),
// "a/" a folder, "a@" a link to `outside`.
inline void layOut(const QString& folder, const QStringList& paths,
                   const QString& outside = QString()) {
    QVERIFY(QDir().mkpath(folder));
    for (const QString& entry : paths) {
        const QString name = entry.section('=', 0, 0);
        const QString path = folder + "/" + name;
        if (name.endsWith('/')) {
            QVERIFY(QDir().mkpath(path));
        } else if (name.endsWith('@')) {
            QDir().mkpath(QFileInfo(path).path());
            QVERIFY(QFile::link(outside, path.chopped(1)));
        } else {
            writeFile(path, (entry.contains('=') ? entry.section('=', 1) : name).toUtf8());
        }
    }
}
