#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// What a removal took and what it left of the product, for the last page and the prompt that
// tells the user: each thing left by its path (a folder, a link, the registry's hive file) with
// why it stayed.
struct RemovalReport {
    struct Item {
        QString path;
        QString reason;
    };

    QList<Item> left;  // the first things that stayed
    int unlisted = 0;  // how many more stayed
    // The install folder the removal took; the self-delete batch deletes what the running
    // program kept of it. Empty when the removal took none.
    QString folder;
    // Something of the product stays that a second run can take (the folder, the uninstall
    // entry): the uninstaller stays with it, no self-delete.
    bool runAgain = false;
    bool nothingRemoved = false;

    bool complete() const { return left.isEmpty(); }
    void add(const QString& path, const QString& reason) { left.append({path, reason}); }
};

Q_DECLARE_METATYPE(RemovalReport)
