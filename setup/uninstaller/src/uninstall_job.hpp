#pragma once

#include <QObject>
#include <memory>

#include "removal_flow.hpp"
#include "removal_report.hpp"

// The removal on a worker thread: takes the steps of its removal flow that are left, reports
// their progress, 20 once the removal has begun and 100 at its end, and then what it took and
// what stayed.
class UnInstallJob : public QObject {
    Q_OBJECT

public:
    // A removal of its own, by the program that runs from its folder.
    explicit UnInstallJob(QObject* parent = nullptr);
    // The rest of `flow`, whose first steps may have been taken already.
    explicit UnInstallJob(std::shared_ptr<RemovalFlow> flow, QObject* parent = nullptr);

    // The flow of the program that runs from its own folder.
    static std::shared_ptr<RemovalFlow> programFlow();

signals:
    void uninstallProgress(int percentage);
    // After the last progress report: the removal has ended.
    void finished(const RemovalReport& report);

public slots:
    void DoWork();

private:
    const std::shared_ptr<RemovalFlow> flow;
};
