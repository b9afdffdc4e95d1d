/*
 * Wraps the platform's process-listing and process-ending calls, turning their error codes into
 * SetupResult errors that carry the executable name. It also gives callers that carry on whatever
 * happens versions that only log a failure.
 */
#include "process_helpers.hpp"

#include <QDebug>

#include "platform/process_list.hpp"

SetupResult<bool> findProcess(const QString& exeName) {
    bool running = false;
    // The platform call reports through the `running` out-parameter. A non-empty error code
    // becomes ProcessList, carrying the cause.
    if (const auto error = velmora::platform::is_image_running(exeName.toStdString(), running)) {
        return SetupError(SetupErrorKind::ProcessList, exeName, error);
    }
    return running;
}

SetupResult<> endProcesses(const QString& exeName) {
    if (const auto error = velmora::platform::kill_image(exeName.toStdString())) {
        return SetupError(SetupErrorKind::ProcessEnd, exeName, error);
    }
    return {};
}

bool isProcessRunning(const QString& exeName) {
    const auto running = findProcess(exeName);
    // A listing failure is logged and answered as "not running".
    if (!running) {
        qDebug() << "isProcessRunning:" << running.error().debug().c_str();
        return false;
    }
    return *running;
}

void killProcess(const QString& exeName) {
    qDebug() << "KillProcess:" << exeName;
    // A failure is only logged; the caller cannot tell that a process survived.
    if (const auto ended = endProcesses(exeName); !ended) {
        qDebug() << "KillProcess:" << ended.error().debug().c_str();
    }
}
