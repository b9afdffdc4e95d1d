/*
 * Runs the 7-Zip console program to list and extract archives, and turns its text output into
 * sizes, top-level names and progress. startExtract first lists the archive synchronously to learn
 * its uncompressed total, then starts the extraction on a QProcess that the manager owns.
 * waitExtract runs a local event loop until unzipFinished is emitted. Standard output becomes
 * unzipProcess signals scaled by that total, standard error becomes unzipError, and the finish is
 * reported before endProcess releases the process. The free parsing functions work on text alone
 * and need no manager.
 */
#include "uncompress_manager.hpp"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

#include "platform/archive_tool.hpp"
#include "tool_output.hpp"

namespace {

constexpr int kStartWaitMs = 30000;
constexpr int kFinishWaitMs = 30000;

QString fromView(std::string_view text) {
    // The length is passed explicitly, so the view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The copied program by its path in its folder (the current one when none is given): never
// looked up elsewhere.
QString sevenZipProgram(const QString& folder) {
    return QDir(folder.isEmpty() ? QDir::currentPath() : folder)
        .absoluteFilePath(sevenZipProgramName());
}

// Starts 7-Zip reading nothing: its standard input is closed from the start.
void startSevenZip(QProcess& process, const QString& folder, const QStringList& arguments) {
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(sevenZipProgram(folder), arguments, QIODevice::ReadOnly);
}

// The rule under the column titles and above the totals: runs of dashes, one a column.
bool isDashedLine(const QString& line) {
    // "----  -----" matches. A lone "-----" does not, because the pattern needs at least two runs
    // of dashes separated by spaces.
    static const QRegularExpression dashes(QStringLiteral("^-+( +-+)+$"));
    return dashes.match(line).hasMatch();
}

}  // namespace

QString sevenZipProgramName() {
    return fromView(velmora::platform::archive_tool().program);
}

QString sevenZipLibraryName() {
    return fromView(velmora::platform::archive_tool().library);
}

QStringList sevenZipListArguments(const QString& zipPath) {
    return {QStringLiteral("l"), zipPath};
}

QStringList sevenZipExtractArguments(const QString& zipPath, const QString& outDir) {
    // The folder is joined to -o without a space. -aoa overwrites existing files without asking.
    // -bsp1 sends the percentages to standard output, where onProcessOutput reads them.
    return {QStringLiteral("x"), zipPath, QStringLiteral("-o") + outDir, QStringLiteral("-aoa"),
            QStringLiteral("-bsp1")};
}

qint64 listingTotalSize(const QString& listing, const QString& lineEnd) {
    const QStringList lines = listing.split(lineEnd, Qt::SkipEmptyParts);
    if (lines.isEmpty()) {
        return 0;
    }
    // For a totals line with the fields "a b 12345 c", fields.at(2) is "12345". toLongLong yields
    // 0 for text that is not a number.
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
    // For "  42%": percent is 4 and start is 1, so mid(1, 3) is " 42", which gives 42. For "100%":
    // start is 0, which gives 100. qMax keeps start from going below 0.
    const int start = qMax(0, percent - 3);
    return chunk.mid(start, percent - start).trimmed().toInt();
}

ArchiveListing parseListing(const QString& listing, const QString& lineEnd) {
    ArchiveListing result{listingTotalSize(listing, lineEnd), {}};
    const QStringList lines = listing.split(lineEnd, Qt::SkipEmptyParts);
    const auto first = std::find_if(lines.begin(), lines.end(), isDashedLine);
    if (first == lines.end()) {
        return result;
    }
    // This is the column just after the dashed line's last space, where its last run of dashes
    // begins.
    const int nameColumn = first->lastIndexOf(QLatin1Char(' ')) + 1;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (auto line = first + 1; line != lines.end() && !isDashedLine(*line); ++line) {
        // Only the text before the first separator is kept, so "docs/readme.txt" and "docs\\a"
        // both give "docs".
        const QString name = line->mid(nameColumn).section(separators, 0, 0);
        if (!name.isEmpty() && !result.topLevelNames.contains(name)) {
            result.topLevelNames.append(name);
        }
    }
    return result;
}

UncompressManager::UncompressManager(QObject* parent) : QObject(parent) {}

UncompressManager::~UncompressManager() {
    endProcess();
}

bool UncompressManager::startExtract(const QString& zip, const QString& out) {
    zipPath = zip;
    outDir = out;
    // If the listing fails this is 0, and every progress signal then reports 0 of 0.
    totalSize = listTotalSize();
    // A process is made whenever none is held: on the first call, or after endProcess dropped the
    // last one. Each process is therefore connected exactly once.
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
    // A program that fails to start is not reported here; waitExtract sees it when waitForStarted
    // fails.
    startSevenZip(*process, toolFolder, arguments);
    return true;
}

void UncompressManager::waitExtract() {
    if (process == nullptr) {
        return;
    }
    // A program that never started has nothing to wait for.
    if (!process->waitForStarted(kStartWaitMs)) {
        return;
    }
    QEventLoop loop;
    connect(this, &UncompressManager::unzipFinished, &loop, &QEventLoop::quit);
    loop.exec();
}

qint64 UncompressManager::listTotalSize() {
    const auto listing = listArchive(zipPath, toolFolder);
    return listing ? listing->totalSize : 0;
}

SetupResult<ArchiveListing> UncompressManager::listArchive(const QString& zip,
                                                           const QString& toolFolder,
                                                           int finishWaitMs) {
    QProcess listing;
    startSevenZip(listing, toolFolder, sevenZipListArguments(zip));
    if (!listing.waitForStarted(kStartWaitMs)) {
        qDebug() << "listArchive: 7-Zip did not start:" << listing.errorString();
        return SetupError(SetupErrorKind::ToolNotRunnable, listing.errorString());
    }
    // A listing cut off, by its deadline or a crash, is not read: its totals may be missing.
    if (!listing.waitForFinished(finishWaitMs) || listing.exitStatus() != QProcess::NormalExit) {
        qDebug() << "listArchive: 7-Zip did not finish its listing:" << listing.errorString();
        // The process is killed and then waited for, so the QProcess is not destroyed while its
        // program still runs.
        listing.kill();
        listing.waitForFinished(kFinishWaitMs);
        return SetupError(SetupErrorKind::Extraction,
                          QStringLiteral("7-Zip did not finish listing the payload"));
    }
    const QString text = QString::fromLocal8Bit(untilFirstZero(listing.readAllStandardOutput()));
    return parseListing(text, fromView(velmora::platform::archive_tool().line_end));
}

void UncompressManager::onProcessOutput() {
    const QString chunk = QString::fromUtf8(untilFirstZero(process->readAllStandardOutput()));
    if (const auto percent = progressPercent(chunk)) {
        // With a total of 2000 and 42%, this gives 2000 * 42 / 100 = 840. Multiplying before
        // dividing keeps the precision.
        emit unzipProcess(totalSize * *percent / 100, totalSize);
    }
}

void UncompressManager::onProcessError() {
    const QByteArray bytes = untilFirstZero(process->readAllStandardError()).trimmed();
    emit unzipError(0, QString::fromLocal8Bit(bytes));
}

void UncompressManager::onProcessFinished(int exitCode) {
    // Only a successful exit reports the full total, because the last chunk read may show less
    // than 100%.
    if (exitCode == 0) {
        emit unzipProcess(totalSize, totalSize);
    }
    // This is emitted before endProcess so that waitExtract's loop quits. A finished process is
    // then only released.
    emit unzipFinished(exitCode);
    endProcess();
}

// Ends the extraction's process (when it still runs) without signals from it, and releases it
// through the event loop.
void UncompressManager::endProcess() {
    // The pointer is cleared first, so a later call (for example from the destructor) returns at
    // once.
    QProcess* ending = std::exchange(process, nullptr);
    if (ending == nullptr) {
        return;
    }
    // Signals are disconnected before the kill, so the kill's finished signal cannot reach
    // onProcessFinished and emit unzipFinished a second time.
    ending->disconnect(this);
    ending->kill();
    ending->waitForFinished(kFinishWaitMs);
    // The process is deleted later because this may run inside the process's own finished signal.
    ending->deleteLater();
}
