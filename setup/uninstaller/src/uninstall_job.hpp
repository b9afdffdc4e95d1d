#pragma once

#include <QObject>
#include <QString>

// Removes the installed product on a worker thread: its uninstall entry, its desktop and
// Programs-menu links and its install folder. Reports 20 once the entry is gone and 100 at the
// end, which is always reported.
class UnInstallJob : public QObject {
    Q_OBJECT

public:
    explicit UnInstallJob(QObject* parent = nullptr);

signals:
    void uninstallProgress(int percentage);

public slots:
    void DoWork();

private:
    void removeLinks(const QString& productName);
};
