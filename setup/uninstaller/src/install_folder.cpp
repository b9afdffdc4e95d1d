#include "install_folder.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/process_list.hpp"

bool isProductFolder(const QString& path, const QString& productName) {
    const int cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1).compare(productName, Qt::CaseInsensitive) == 0;
}

namespace {

bool removeEntry(const QFileInfo& entry, const QSet<QString>& inUse) {
    if (entry.isSymLink() || !entry.isDir()) {
        return !inUse.contains(entry.filePath()) && QFile::remove(entry.filePath());
    }
    bool emptied = true;
    const auto children =
        QDir(entry.filePath())
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& child : children) {
        emptied = removeEntry(child, inUse) && emptied;
    }
    return emptied && QDir().rmdir(entry.filePath());
}

}  // namespace

bool removeFolderExcept(const QString& folder, const QSet<QString>& inUse) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !root.isEmpty() && removeEntry(QFileInfo(root), inUse);
}

QSet<QString> runningExecutables() {
    QSet<QString> executables;
    std::vector<velmora::platform::ProcessEntry> processes;
    static_cast<void>(velmora::platform::process_snapshot(processes));
    for (const auto& process : processes) {
        executables.insert(QString::fromStdString(process.exe.string()));
    }
    return executables;
}

QString delayDeleteBatchPath(const QString& installPath, QChar separator) {
    QString folder = installPath;
    folder.replace(QLatin1Char('/'), separator);
    return folder + separator + QStringLiteral("uninstallDelay.bat");
}

QByteArray delayDeleteBatchText() {
    return QByteArrayLiteral(
        "@echo off\n"
        "TIMEOUT /T 1\n"
        "SET DEL_DIR=%~dp0\n"
        "CD %~dp0..\n"
        "taskkill /IM uninstall.exe\n"
        "RD /S /Q \"%DEL_DIR%\"\n");
}

std::optional<QString> delayDeleteBatchFor(const QString& installPath, const QString& productName,
                                           QChar separator) {
    QString folder = installPath;
    folder.replace(QLatin1Char('/'), separator);
    if (folder.isEmpty() || !isProductFolder(folder, productName) || !QDir(folder).exists()) {
        return std::nullopt;
    }
    return delayDeleteBatchPath(folder, separator);
}

bool writeDelayDeleteBatchFile(const QString& file) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray text = delayDeleteBatchText();
    return out.write(text) == text.size() && out.flush();
}
