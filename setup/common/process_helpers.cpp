#include "process_helpers.hpp"

#include <QDeadlineTimer>
#include <QDebug>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <vector>

#include "platform/process_list.hpp"
#include "tool_output.hpp"

namespace {

constexpr int kToolWaitMs = 5000;

#ifndef Q_OS_WIN

// The processes whose executable bears the name, as given or in lower case (the match
// tasklist's search makes).
std::vector<std::uint32_t> processesNamed(const QString& exeName) {
    const std::string name = exeName.toStdString();
    const std::string lower = exeName.toLower().toStdString();
    std::vector<std::uint32_t> pids;
    for (const auto& entry : velmora::platform::process_snapshot()) {
        if (!name.empty() && (entry.name == name || entry.name == lower)) {
            pids.push_back(entry.pid);
        }
    }
    return pids;
}

bool anyStillRunning(const std::vector<std::uint32_t>& pids, const QString& exeName) {
    const auto now = processesNamed(exeName);
    return std::any_of(pids.begin(), pids.end(), [&](std::uint32_t pid) {
        return std::find(now.begin(), now.end(), pid) != now.end();
    });
}
#endif

}  // namespace

QStringList tasklistArguments(const QString& exeName) {
    return {QStringLiteral("/FI"), QStringLiteral("imagename eq ") + exeName};
}

QString taskkillCommand(const QString& exeName) {
    return QStringLiteral("taskkill /im ") + exeName + QStringLiteral(" /f");
}

bool tasklistListsProcess(const QString& output, const QString& exeName) {
    return output.contains(exeName) || output.contains(exeName.toLower());
}

#ifdef Q_OS_WIN

bool isProcessRunning(const QString& exeName) {
    QProcess tasklist;
    tasklist.start(QStringLiteral("tasklist"), tasklistArguments(exeName), QIODevice::ReadWrite);
    tasklist.waitForFinished(kToolWaitMs);
    const QByteArray output = untilFirstZero(tasklist.readAllStandardOutput());
    tasklist.close();
    return tasklistListsProcess(QString::fromLocal8Bit(output), exeName);
}

void killProcess(const QString& exeName) {
    qDebug() << "KillProcess:" << exeName;
    QProcess::execute(taskkillCommand(exeName));
}

#else

bool isProcessRunning(const QString& exeName) {
    return !processesNamed(exeName).empty();
}

void killProcess(const QString& exeName) {
    qDebug() << "KillProcess:" << exeName;
    const auto pids = processesNamed(exeName);
    for (const auto pid : pids) {
        velmora::platform::kill_process(pid);
    }
    // Like taskkill, return once the processes are gone (a killed process leaves the list as
    // soon as the system has ended it).
    const QDeadlineTimer deadline(kToolWaitMs);
    while (anyStillRunning(pids, exeName) && !deadline.hasExpired()) {
        QThread::msleep(10);
    }
}

#endif
