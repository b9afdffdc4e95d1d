#include "uncompress_manager.hpp"

#include <QDebug>
#include <QDir>
#include <utility>

#include "tool_output.hpp"

namespace {

constexpr int kStartWaitMs = 30000;
constexpr int kFinishWaitMs = 30000;

#ifdef Q_OS_WIN
const QString kLineEnd = QStringLiteral("\r\n");
#else
const QString kLineEnd = QStringLiteral("\n");
#endif

// Windows finds the bare name in the current folder; elsewhere the copied program is named by
// its path there, never looked up in PATH.
QString sevenZipProgram() {
#ifdef Q_OS_WIN
    return sevenZipProgramName();
#else
    return QDir::current().absoluteFilePath(sevenZipProgramName());
#endif
}

}  // namespace

QString sevenZipProgramName() {
#ifdef Q_OS_WIN
    return QStringLiteral("7z.exe");
#else
    return QStringLiteral("7z");
#endif
}

QString sevenZipLibraryName() {
#ifdef Q_OS_WIN
    return QStringLiteral("7z.dll");
#else
    return QStringLiteral("7z.so");
#endif
}

QStringList sevenZipListArguments(const QString& zipPath) {
    return {QStringLiteral("l"), zipPath};
}

QStringList sevenZipExtractArguments(const QString& zipPath, const QString& outDir) {
    return {QStringLiteral("x"), zipPath, QStringLiteral("-o") + outDir, QStringLiteral("-aoa"),
            QStringLiteral("-bsp1")};
}

qint64 listingTotalSize(const QString& listing, const QString& lineEnd) {
    const QStringList lines = listing.split(lineEnd, Qt::SkipEmptyParts);
    if (lines.isEmpty()) {
        return 0;
    }
    const QStringList fields = lines.last().trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() <= 2) {
        return 0;
    }
    return fields.at(2).toLongLong();
}

std::optional<int> progressPercent(const QString& chunk) {
    const int percent = chunk.indexOf(QLatin1Char('%'));
    if (percent < 0) {
        return std::nullopt;
    }
    const int start = qMax(0, percent - 3);
    return chunk.mid(start, percent - start).trimmed().toInt();
}

UncompressManager::UncompressManager(QObject* parent) : QObject(parent) {}

UncompressManager::~UncompressManager() {
    endProcess();
}

bool UncompressManager::startExtract(const QString& zip, const QString& out) {
    zipPath = zip;
    outDir = out;
    totalSize = listTotalSize();
    if (process == nullptr) {
        process = new QProcess(this);
        connect(process, &QProcess::readyReadStandardOutput, this,
                &UncompressManager::onProcessOutput);
        connect(process, &QProcess::readyReadStandardError, this,
                &UncompressManager::onProcessError);
        connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
                &UncompressManager::onProcessFinished);
    }
    const QStringList arguments = sevenZipExtractArguments(zipPath, outDir);
    qDebug() << "decompress params:" << arguments;
    process->start(sevenZipProgram(), arguments, QIODevice::ReadWrite);
    return true;
}

void UncompressManager::waitExtract() {
    if (process == nullptr) {
        return;
    }
    // A program that never started has nothing to wait for.
    if (process->waitForStarted(kStartWaitMs)) {
        process->waitForFinished(-1);
    }
}

qint64 UncompressManager::listTotalSize() {
    QProcess listing;
    listing.start(sevenZipProgram(), sevenZipListArguments(zipPath), QIODevice::ReadWrite);
    listing.waitForStarted(kStartWaitMs);
    listing.waitForFinished(kFinishWaitMs);
    const QString text = QString::fromLocal8Bit(untilFirstZero(listing.readAllStandardOutput()));
    return listingTotalSize(text, kLineEnd);
}

void UncompressManager::onProcessOutput() {
    const QString chunk = QString::fromUtf8(untilFirstZero(process->readAllStandardOutput()));
    if (const auto percent = progressPercent(chunk)) {
        emit unzipProcess(totalSize * *percent / 100, totalSize);
    }
}

void UncompressManager::onProcessError() {
    const QByteArray bytes = untilFirstZero(process->readAllStandardError()).trimmed();
    emit unzipError(0, QString::fromLocal8Bit(bytes));
}

void UncompressManager::onProcessFinished(int exitCode) {
    if (exitCode == 0) {
        emit unzipProcess(totalSize, totalSize);
    }
    emit unzipFinished(exitCode);
    endProcess();
}

// Ends the extraction's process (when it still runs) without signals from it, and releases it
// through the event loop.
void UncompressManager::endProcess() {
    QProcess* ending = std::exchange(process, nullptr);
    if (ending == nullptr) {
        return;
    }
    ending->disconnect(this);
    ending->kill();
    ending->waitForFinished(kFinishWaitMs);
    ending->deleteLater();
}
