/*
 * Runs a removal flow up to its Done step and emits uninstallProgress with each percentage the
 * flow reports, then emits finished with the flow's report.
 */
#include "uninstall_job.hpp"

#include <QDebug>

#include "common/product_registration.hpp"

UnInstallJob::UnInstallJob(QObject* parent) : UnInstallJob(programFlow(), parent) {}

UnInstallJob::UnInstallJob(std::shared_ptr<RemovalFlow> flow, QObject* parent)
    : QObject(parent), flow(std::move(flow)) {
    // Registering RemovalReport lets finished carry it through queued connections across threads.
    qRegisterMetaType<RemovalReport>();
}

std::shared_ptr<RemovalFlow> UnInstallJob::programFlow() {
    return std::make_shared<RemovalFlow>(
        RemovalFlow::Settings{QCoreApplication::applicationDirPath(), productName()});
}

void UnInstallJob::DoWork() {
    qDebug() << "DoWork1";
    flow->runUntil(RemovalFlow::Step::Done,
                   [this](int percentage) { emit uninstallProgress(percentage); });
    emit finished(flow->report());
}
