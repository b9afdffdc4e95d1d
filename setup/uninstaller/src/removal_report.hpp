#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// What a removal left of the product, for the prompt that tells the user: each thing by its
// path (a folder, a link, the registry's hive file) with why it stayed.
struct RemovalReport {
    struct Item {
        QString path;
        QString reason;
    };

    QList<Item> left;  // the first things that stayed
    int unlisted = 0;  // how many more stayed
    // The uninstall entry stays while the install folder does, so that the removal can be run
    // again.
    bool entryKept = false;
    bool nothingRemoved = false;

    bool complete() const { return left.isEmpty(); }
    void add(const QString& path, const QString& reason) { left.append({path, reason}); }
};

Q_DECLARE_METATYPE(RemovalReport)
