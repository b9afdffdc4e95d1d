#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

// The 7-Zip console program and its codec library, carried by the installer under ":/tool/"
// and copied out beside each other before use.
QString sevenZipProgramName();  // "7z.exe" on Windows, "7z" here
QString sevenZipLibraryName();  // "7z.dll" on Windows, "7z.so" here

// 7-Zip's arguments for listing an archive and for extracting it into a folder.
QStringList sevenZipListArguments(const QString& zipPath);
QStringList sevenZipExtractArguments(const QString& zipPath, const QString& outDir);

// The archive's uncompressed total from 7-Zip's listing output: the third field of its last
// non-empty line (the totals line), 0 when there is none or it is not a number. `lineEnd` is
// the line end 7-Zip writes on this system ("\r\n" on Windows, "\n" here).
qint64 listingTotalSize(const QString& listing, const QString& lineEnd);
// The percentage of one chunk of 7-Zip's progress output: the number in the (up to) three
// characters before its first "%"; none when the chunk holds no "%".
std::optional<int> progressPercent(const QString& chunk);

// Runs 7-Zip to extract one archive, turning its percentage output into byte progress. The
// program is 7-Zip in the current folder (the caller makes the folder holding the copied tools
// current). Everything runs on the calling thread; the signals arrive during `waitExtract`.
class UncompressManager : public QObject {
    Q_OBJECT

public:
    explicit UncompressManager(QObject* parent = nullptr);
    // Ends a 7-Zip extraction that is still running.
    ~UncompressManager() override;

    // Lists the archive for its total, then starts the extraction without waiting; always true.
    bool startExtract(const QString& zipPath, const QString& outDir);
    // Blocks until the extraction has ended; returns at once when none is running.
    void waitExtract();
    // The uncompressed total of the current archive according to 7-Zip, or 0.
    qint64 listTotalSize();

signals:
    void unzipProcess(qlonglong finishSize, qlonglong totalSize);
    void unzipFinished(int exitCode);
    void unzipError(int error, QString msg);

private slots:
    void onProcessFinished(int exitCode);
    void onProcessOutput();
    void onProcessError();

private:
    void endProcess();

    QString zipPath;
    QString outDir;
    qint64 totalSize = 0;
    QProcess* process = nullptr;
};
