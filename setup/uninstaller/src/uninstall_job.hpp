#pragma once

#include <QObject>
#include <QString>
#include <system_error>

#include "removal_report.hpp"

namespace velmora::platform {
class RegistryKey;
}

// Removes the installed product on a worker thread: the folder it runs from when that holds the
// product, else the recorded install folder; and, when the uninstall entry names that folder,
// its desktop and Programs-menu links and then the entry, which stays while the folder does.
// Reports 20 once the removal has begun and 100 at the end, which is always reported; just
// before the 100, what it took and what stayed and why.
class UnInstallJob : public QObject {
    Q_OBJECT

public:
    // The uninstaller's own folder is the program's folder.
    explicit UnInstallJob(QObject* parent = nullptr);
    UnInstallJob(QString ownFolder, QObject* parent);

    // Why something stayed, in the user's language where the cause is known.
    static QString reasonText(std::error_code error);

signals:
    void uninstallProgress(int percentage);
    void removalFinished(const RemovalReport& report);

public slots:
    void DoWork();

private:
    void removeLinks(const QString& productName, RemovalReport& report);
    void removeLink(const QString& link, RemovalReport& report);
    // Removes the recorded folder; true when anything of it stays beyond the running program
    // and the folders that hold it.
    bool removeFolder(const QString& path, const QString& productName, RemovalReport& report);
    void removeEntry(const velmora::platform::RegistryKey& entry, RemovalReport& report);
    void finish(const RemovalReport& report);

    const QString ownFolder;
};
