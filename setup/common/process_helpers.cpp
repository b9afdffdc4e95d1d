#include "process_helpers.hpp"

#include <QDebug>

#include "platform/process_list.hpp"

bool isProcessRunning(const QString& exeName) {
    bool running = false;
    if (const auto error = velmora::platform::is_image_running(exeName.toStdString(), running)) {
        qDebug() << "isProcessRunning:" << exeName << QString::fromStdString(error.message());
    }
    return running;
}

void killProcess(const QString& exeName) {
    qDebug() << "KillProcess:" << exeName;
    if (const auto error = velmora::platform::kill_image(exeName.toStdString())) {
        qDebug() << "KillProcess:" << exeName << QString::fromStdString(error.message());
    }
}
