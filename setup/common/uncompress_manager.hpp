#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

#include "common/setup_error.hpp"

// The 7-Zip console program and its codec library, carried by the installer under ":/tool/"
// and copied out beside each other before use.
QString sevenZipProgramName();  // "7z.exe" on Windows, "7z" here
QString sevenZipLibraryName();  // "7z.dll" on Windows, "7z.so" here

// What 7-Zip's listing tells of an archive before it is extracted.
struct ArchiveListing {
    qint64 totalSize = 0;       // the uncompressed total; 0 when unknown
    QStringList topLevelNames;  // the first path section of every entry, once each, in order
};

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
// The whole listing: the total as above and the top-level names of the entries, read from the
// name column (where the last run of dashes starts) of the lines between the first two dashed
// lines. Names may use either separator.
ArchiveListing parseListing(const QString& listing, const QString& lineEnd);

// Runs 7-Zip to extract one archive, turning its percentage output into byte progress. The
// program is 7-Zip in the tool folder (the folder the tools were copied to; the current folder
// unless one is set), run by its full path there and with its standard input closed, so that a
// question it asks ends it instead of blocking it. Everything runs on the calling thread; the
// signals arrive during `waitExtract`.
class UncompressManager : public QObject {
    Q_OBJECT

public:
    explicit UncompressManager(QObject* parent = nullptr);
    // Ends a 7-Zip extraction that is still running.
    ~UncompressManager() override;

    // The folder that holds the copied 7-Zip program and its library.
    void setToolFolder(const QString& folder) { toolFolder = folder; }

    // Lists the archive for its total, then starts the extraction without waiting; always true.
    bool startExtract(const QString& zipPath, const QString& outDir);
    // Runs the event loop until the extraction has ended, so that windows keep painting and
    // moving meanwhile (callers keep other input away); returns at once when none is running.
    void waitExtract();
    // The uncompressed total of the current archive according to 7-Zip, or 0.
    qint64 listTotalSize();
    static constexpr int kListingWaitMs = 30000;

    // 7-Zip's listing of an archive, with 7-Zip run from `toolFolder` (the current folder when
    // empty). ToolNotRunnable when 7-Zip does not start; Extraction when it fails the listing
    // or has not finished it within finishWaitMs (it is then ended).
    static SetupResult<ArchiveListing> listArchive(const QString& zipPath,
                                                   const QString& toolFolder = QString(),
                                                   int finishWaitMs = kListingWaitMs);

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

    QString toolFolder;
    QString zipPath;
    QString outDir;
    qint64 totalSize = 0;
    QProcess* process = nullptr;
};
