/*
 * Tests the 7-Zip wrapper at two levels. Text functions turn 7-Zip's output into a listing total,
 * top-level names and a progress percent, and build the list and extract command lines. The
 * SevenZipFolder fixture makes a temporary folder current and fills it with the real tool copied
 * from the resources or with shell scripts named 7z, so that UncompressManager runs a real child
 * process. SignalLog records the manager's progress, finished and error signals in order. An
 * extraction lists the archive for its total, then reports progress as a share of that total, then
 * its exit code.
 */
#include "common/uncompress_manager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <memory>

#include "common/resource_files.hpp"
#include "qt_printers.hpp"
#include "qt_wait.hpp"
#include "testing/files.hpp"
#include "testing/temp_dir.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using velmora::testing::TempDir;
using velmora::testing::write_file;

// 7-Zip's totals line as it ends a listing: date, time, sizes, counts.
const QString kTotalsLine =
    QStringLiteral("2023-10-12 16:31:21            900          400  3 files, 1 folders");

// The total is the third whitespace-separated field of the last non-empty line: the totals line
// splits into date, time and 900, so 900. Trailing blank lines are skipped; two fields only, a
// third field that is not a number, or empty text give 0.
TEST(SevenZipTextTest, ListingTotalIsTheThirdFieldOfTheLastLine) {
    const QString header = QStringLiteral(
        "   Date      Time    Attr         Size   Compressed  Name\r\n"
        "------------------- ----- ------------ ------------  ------------------------\r\n"
        "2023-10-12 16:31:21 .....          900          400  a.txt\r\n"
        "------------------- ----- ------------ ------------  ------------------------\r\n");
    const struct {
        QString listing;
        QString lineEnd;
        qint64 total;
    } cases[] = {
        {header + kTotalsLine + "\r\n", "\r\n", 900},
        {header + kTotalsLine + "\r\n\r\n", "\r\n", 900},
        {QString(header).replace("\r\n", "\n") + kTotalsLine + "\n", "\n", 900},
        {header + "   1 files\r\n", "\r\n", 0},  // two fields only
        {header + "2023-10-12 16:31:21  lots  400\r\n", "\r\n", 0},
        {QString(), "\r\n", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listingTotalSize(c.listing, c.lineEnd), c.total) << c.listing.toStdString();
    }
}

// The three characters before the first percent sign are trimmed and read as a number: " 45" gives
// 45 and "100" gives 100. Nothing readable before it gives 0, and text without a percent sign
// gives no value.
TEST(SevenZipTextTest, PercentIsReadFromTheThreeCharactersBeforeTheFirstPercentSign) {
    const struct {
        QString chunk;
        std::optional<int> percent;
    } cases[] = {
        {QStringLiteral("\b\b\b\b 45% 3 - a.txt"), 45},
        {QStringLiteral("  7% 1 - Velmora.exe"), 7},
        {QStringLiteral("100% 9 - b"), 100},
        {QStringLiteral("% at the start"), 0},
        {QStringLiteral("C:\\a%b\\ 12% 3"), 0},  // a percent sign in a path counts first
        {QStringLiteral("Everything is Ok"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progressPercent(c.chunk), c.percent) << c.chunk.toStdString();
    }
}

TEST(SevenZipTextTest, TopLevelNamesComeFromTheNameColumnOfTheEntryLines) {
    const QString dashes = QStringLiteral(
        "------------------- ----- ------------ ------------  ------------------------");
    const auto listing = [&](const QStringList& entries) {
        return QStringList{"Listing archive: app.zip",
                           "--",
                           "Path = app.zip",
                           "",
                           "   Date      Time    Attr         Size   Compressed  Name",
                           dashes}
                   .join("\n") +
               "\n" + entries.join("\n") + "\n" + dashes + "\n" + kTotalsLine + "\n";
    };
    const struct {
        QStringList entries;
        QStringList names;
    } cases[] = {
        {{"2023-10-12 16:31:21 .....      2134720      1169301  Velmora.exe",
          "2023-10-12 16:31:21 D....            0            0  webView2",
          "2023-10-12 16:31:21 .....        14488         2575  webView2/QtWebEngineProcess",
          "2023-10-12 16:31:21 .....          900               webView2/solid/a.pak",
          "2023-10-12 16:31:21 .....       879936       599442  uninstall.exe"},
         {"Velmora.exe", "webView2", "uninstall.exe"}},
        // Windows writes backslashes; a name may hold spaces.
        {{"2023-10-12 16:31:21 .....            1            1  My Game\\data.bin",
          "2023-10-12 16:31:21 .....            1            1  read me.txt"},
         {"My Game", "read me.txt"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        const ArchiveListing parsed = parseListing(listing(c.entries), "\n");
        EXPECT_EQ(parsed.topLevelNames, c.names) << c.entries.join("|").toStdString();
        // Every listing ends with the same totals line, so the total is 900 whatever the entries.
        EXPECT_EQ(parsed.totalSize, 900);
    }
    // Without the dashed lines there are no entries to read.
    EXPECT_TRUE(parseListing(kTotalsLine + "\n", "\n").topLevelNames.isEmpty());
}

// Extraction overwrites existing files (-aoa) and writes its progress to standard output (-bsp1),
// where the percent is read.
TEST(SevenZipTextTest, CommandLinesNameTheArchiveAndTheTarget) {
    EXPECT_EQ(sevenZipListArguments("C:/t/app.zip"), (QStringList{"l", "C:/t/app.zip"}));
    EXPECT_EQ(sevenZipExtractArguments("C:/t/app.zip", "D:/Games/Velmora"),
              (QStringList{"x", "C:/t/app.zip", "-oD:/Games/Velmora", "-aoa", "-bsp1"}));
}

// Every signal of one manager, in the order they came.
class SignalLog {
public:
    // The lambdas have no context object, so the log must outlive every signal the manager sends.
    explicit SignalLog(UncompressManager& manager) {
        QObject::connect(&manager, &UncompressManager::unzipProcess,
                         [this](qlonglong done, qlonglong total) {
                             lines.push_back(QStringLiteral("process %1 %2").arg(done).arg(total));
                         });
        QObject::connect(&manager, &UncompressManager::unzipFinished, [this](int code) {
            lines.push_back(QStringLiteral("finished %1").arg(code));
        });
        QObject::connect(&manager, &UncompressManager::unzipError,
                         [this](int error, const QString& msg) {
                             lines.push_back(QStringLiteral("error %1 ").arg(error) + msg);
                         });
    }
    std::vector<QString> lines;
};

// A folder holding the tools as the installer copies them out, made the current folder.
class SevenZipFolder : public ::testing::Test {
protected:
    // previous is taken before the switch so that the destructor can restore it; the manager looks
    // for 7z in the current folder.
    SevenZipFolder() : previous(QDir::currentPath()) { QDir::setCurrent(path()); }
    ~SevenZipFolder() override { QDir::setCurrent(previous); }

    QString path() const { return QString::fromStdString(tools.path().string()); }
    QString file(const QString& name) const { return path() + "/" + name; }

    // The program is copied as executable and the library not. An ASSERT here returns only from
    // this helper, so after a failed copy the test goes on, already failed.
    void copyTools() {
        ASSERT_TRUE(
            copyResourceFile(":/tool/" + sevenZipProgramName(), file(sevenZipProgramName()), true));
        ASSERT_TRUE(copyResourceFile(":/tool/" + sevenZipLibraryName(), file(sevenZipLibraryName()),
                                     false));
    }

    // Stands in for 7-Zip with a script: a listing line and one extraction chunk of our choice.
    void standIn(const std::string& listing, const std::string& output, const std::string& errors,
                 int exitCode) {
        // In list mode the script prints the given line and succeeds; otherwise output goes
        // through printf, so \b and %% in it are escapes, errors go to standard error, and it
        // exits with exitCode.
        write_file(tools / "7z", "#!/bin/sh\nif [ \"$1\" = l ]; then printf '%s\\n' '" + listing +
                                     "'; exit 0; fi\nprintf '" + output + "'\nprintf '" + errors +
                                     "' >&2\nexit " + std::to_string(exitCode) + "\n");
        std::filesystem::permissions(tools / "7z", std::filesystem::perms::owner_all);
    }

    // An archive made by 7-Zip itself from a few files, with its uncompressed total.
    std::pair<QString, qint64> makeArchive(const QString& name, const QStringList& extra = {}) {
        // The sources hold 70000 + 5000 + 1 = 75001 bytes, the total returned beside the archive's
        // path; extra adds switches to the archiving command.
        TempDir source;
        write_file(source / "Velmora.exe", std::string(70000, 'v'));
        write_file(source / "webView2/runtime.bin", std::string(5000, 'w'));
        write_file(source / "uninstall.exe", "u");
        QProcess zip;
        zip.setWorkingDirectory(QString::fromStdString(source.path().string()));
        zip.start(file("7z"), QStringList{"a", "-tzip", file(name), "."} + extra);
        // With its input closed, any prompt of the tool reads end-of-file instead of waiting.
        zip.closeWriteChannel();
        EXPECT_TRUE(zip.waitForFinished(60000));
        EXPECT_EQ(zip.exitCode(), 0);
        return {file(name), 75001};
    }

    TempDir tools;
    TempDir target;
    QString previous;
};

// The copies must match the system p7zip files in size, so this test needs p7zip installed under
// /usr/lib/p7zip.
TEST_F(SevenZipFolder, ToolsCopiedFromTheResourcesRunFromTheirFolder) {
    copyTools();
    EXPECT_TRUE(QFileInfo(file("7z")).isExecutable());
    EXPECT_EQ(QFileInfo(file("7z")).size(), QFileInfo("/usr/lib/p7zip/7z").size());
    EXPECT_EQ(QFileInfo(file("7z.so")).size(), QFileInfo("/usr/lib/p7zip/7z.so").size());
    // A copy never replaces a file that is there.
    EXPECT_EQ(copyResourceFile(":/tool/7z", file("7z"), true).error().kind(),
              SetupErrorKind::TemporaryFiles);
    // A resource that does not exist fails the copy.
    EXPECT_FALSE(copyResourceFile(":/tool/missing", file("other"), false));
}

TEST_F(SevenZipFolder, ExtractsARealArchiveEndingWithTheFullTotalThenExitCodeZero) {
    copyTools();
    const auto [archive, total] = makeArchive("app.zip");
    UncompressManager manager;
    SignalLog log(manager);
    const QString out = QString::fromStdString(target.path().string()) + "/Velmora";
    // The log is read right after waitExtract, so every signal of the run has come by then.
    ASSERT_TRUE(manager.startExtract(archive, out));
    manager.waitExtract();
    ASSERT_GE(log.lines.size(), 2u);
    EXPECT_EQ(log.lines.back(), "finished 0");
    // The last progress before the finish reports the whole total as done, for example process
    // 75001 75001, and every progress line carries the total as its second number.
    EXPECT_EQ(log.lines[log.lines.size() - 2], QStringLiteral("process %1 %1").arg(total));
    for (const auto& line : log.lines) {
        EXPECT_TRUE(line.startsWith("process ") || line == "finished 0") << line.toStdString();
        EXPECT_TRUE(line.endsWith(QString::number(total)) || line == "finished 0");
    }
    EXPECT_EQ(QFileInfo(out + "/Velmora.exe").size(), 70000);
    EXPECT_EQ(QFileInfo(out + "/webView2/runtime.bin").size(), 5000);

    // The same manager runs a second extraction, listing the archive anew.
    log.lines.clear();
    // One file is removed so that the second run is seen to extract: the file must come back.
    QFile::remove(out + "/uninstall.exe");
    manager.startExtract(archive, out);
    manager.waitExtract();
    EXPECT_EQ(log.lines.back(), "finished 0");
    EXPECT_TRUE(QFileInfo::exists(out + "/uninstall.exe"));
}

TEST_F(SevenZipFolder, TheListingOfARealArchiveGivesItsTotalAndTopLevelNames) {
    copyTools();
    const auto [archive, total] = makeArchive("app.zip");
    const ArchiveListing listing = UncompressManager::listArchive(archive).value();
    EXPECT_EQ(listing.totalSize, total);
    EXPECT_THAT(listing.topLevelNames,
                ::testing::UnorderedElementsAre("Velmora.exe", "webView2", "uninstall.exe"));
    // A missing archive is not an error here: the listing succeeds with no names.
    EXPECT_TRUE(UncompressManager::listArchive(file("missing.zip"))->topLevelNames.isEmpty());
    // The tools may stay in a folder of their own, which need not be the current one.
    QDir::setCurrent(previous);
    EXPECT_EQ(UncompressManager::listArchive(archive, path())->totalSize, total);
    // The second argument names the tools' folder; the previous folder has no 7z, so the tool
    // cannot be run.
    EXPECT_EQ(UncompressManager::listArchive(archive, previous).error().kind(),
              SetupErrorKind::ToolNotRunnable);
}

// A question 7-Zip asks (here for the password of an encrypted entry) finds its input closed
// and ends the extraction with an error instead of waiting for an answer for ever.
TEST_F(SevenZipFolder, SevenZipThatAsksAQuestionEndsWithAnError) {
    copyTools();
    // -psecret encrypts the entries, so an extraction without a password makes 7-Zip ask for one;
    // the wait is limited to 30 s, so a hang fails the test.
    const auto [archive, total] = makeArchive("locked.zip", {"-psecret"});
    UncompressManager manager;
    SignalLog log(manager);
    manager.startExtract(archive, QString::fromStdString(target.path().string()));
    ASSERT_TRUE(velmora::testing::waitUntil(
        [&] { return !log.lines.empty() && log.lines.back().startsWith("finished"); }, 30000));
    EXPECT_NE(log.lines.back(), "finished 0");
}

// While it waits, the event loop runs: here a timer of the caller releases the stand-in, which
// otherwise gives up with exit code 3.
TEST_F(SevenZipFolder, TheWaitRunsTheEventLoop) {
    write_file(tools / "7z",
               "#!/bin/sh\n[ \"$1\" = l ] && exit 0\n"
               "i=0; while [ ! -e released ]; do i=$((i+1)); [ $i -gt 600 ] && exit 3; sleep 0.05; "
               "done\nexit 0\n");
    std::filesystem::permissions(tools / "7z", std::filesystem::perms::owner_all);
    UncompressManager manager;
    SignalLog log(manager);
    manager.startExtract("app.zip", "out");
    QTimer::singleShot(0, [this] { write_file(tools / "released", ""); });
    manager.waitExtract();
    EXPECT_EQ(log.lines.back(), "finished 0");
}

TEST_F(SevenZipFolder, ADamagedArchiveReportsItsErrorOutputAndItsExitCodeOnly) {
    copyTools();
    QFile bad(file("app.zip"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A zip signature followed by junk: both the listing and the extraction fail, and 7-Zip exits
    // with 2.
    bad.write("PK\x03\x04 this is not an archive");
    bad.close();
    UncompressManager manager;
    SignalLog log(manager);
    manager.startExtract(file("app.zip"), QString::fromStdString(target.path().string()));
    manager.waitExtract();
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "finished 2");
    // Set when any line is an error numbered 0 that quotes 7-Zip's complaint about opening the
    // archive.
    bool sawError = false;
    for (const auto& line : log.lines) {
        sawError |= line.startsWith("error 0 ") && line.contains("Cannot open the file as");
        // The total is 0 (the listing failed too), so progress can only be 0 of 0.
        EXPECT_TRUE(line.startsWith("error 0 ") || line == "process 0 0" || line == "finished 2")
            << line.toStdString();
    }
    EXPECT_TRUE(sawError);
}

TEST_F(SevenZipFolder, ProgressIsThePercentageOfTheListedTotal) {
    // The listing gives 1000, so the chunk's 45% becomes 450 of 1000, and exit 0 adds a final 1000
    // of 1000 before the finish; %% is printf's escape for one percent sign.
    standIn("2023-10-12 16:31:21           1000          400  3 files, 1 folders",
            "\\b\\b\\b\\b 45%% 3 - Velmora.exe", "", 0);
    UncompressManager manager;
    SignalLog log(manager);
    manager.startExtract("app.zip", "out");
    manager.waitExtract();
    EXPECT_THAT(log.lines, ElementsAre("process 450 1000", "process 1000 1000", "finished 0"));
}

TEST_F(SevenZipFolder, ListingTotalComesFromTheTotalsLine) {
    const struct {
        std::string line;
        qint64 total;
    } cases[] = {
        {kTotalsLine.toStdString(), 900},
        {"2 files", 0},
    };
    for (const auto& c : cases) {
        standIn(c.line, "", "", 0);
        UncompressManager manager;
        manager.startExtract("app.zip", "out");
        // The total can be read right after startExtract, so the listing has run by then; a line
        // with no third field gives 0.
        EXPECT_EQ(manager.listTotalSize(), c.total) << c.line;
        manager.waitExtract();
    }
}

TEST_F(SevenZipFolder, ANonZeroExitGivesNoFinalProgressAndOutputWithoutPercentGivesNone) {
    // Output with no percent sign gives no progress, a non-zero exit gives no final progress, and
    // the error text arrives trimmed, numbered 0.
    standIn(kTotalsLine.toStdString(), "Extracting archive: app.zip", "  ERROR: Data Error  ", 2);
    UncompressManager manager;
    SignalLog log(manager);
    manager.startExtract("app.zip", "out");
    manager.waitExtract();
    EXPECT_THAT(log.lines, ElementsAre("error 0 ERROR: Data Error", "finished 2"));
}

// No 7z is in the folder: startExtract still returns true, yet no signal comes; processEvents
// delivers anything queued before the check.
TEST_F(SevenZipFolder, WithoutSevenZipNothingIsSignalledAndTheWaitReturns) {
    UncompressManager manager;
    SignalLog log(manager);
    EXPECT_TRUE(manager.startExtract("app.zip", "out"));
    manager.waitExtract();
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.lines.empty());
}

// A listing that has written its entries but not its totals when its wait runs out is a failure:
// nothing of it is read, and the listing is ended.
TEST_F(SevenZipFolder, AListingStillRunningAfterItsWaitGivesNothingAndIsEnded) {
    const QString started = file("started");
    // The script records its process id, prints a dashed line and one entry but no totals, then
    // replaces itself with a long sleep, so the recorded id is the sleeping process.
    write_file(file("7z").toStdString(),
               "#!/bin/sh\necho $$ > '" + started.toStdString() +
                   "'\nprintf '%s\\n' '------------------- ----- ------------ ------------  ----' "
                   "'2023-10-12 16:31:21 ....A        70000          400  Velmora.exe'\n"
                   "exec sleep 600\n");
    QFile::setPermissions(file("7z"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A wait of 500 ms; a listing still running past it gives an Extraction error.
    const auto listing = UncompressManager::listArchive(file("app.zip"), path(), 500);
    EXPECT_EQ(listing.error().kind(), SetupErrorKind::Extraction);
    QFile note(started);
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    const pid_t child = note.readAll().trimmed().toInt();
    ASSERT_GT(child, 0);
    // Signal 0 only tests that the process exists: -1 with ESRCH shows the child was ended and
    // reaped before listArchive returned.
    EXPECT_EQ(::kill(child, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// An extraction that runs until it is ended: the folder's "7z" lists nothing and, asked to
// extract, notes its process id and sleeps, so that the test knows the child it waits for
// without racing a quick real run.
TEST_F(SevenZipFolder, DestroyingTheManagerEndsARunningExtraction) {
    const QString started = file("started");
    // Listing exits at once with nothing; only extraction records its id and sleeps.
    write_file(file("7z").toStdString(), "#!/bin/sh\n[ \"$1\" = x ] || exit 0\necho $$ > '" +
                                             started.toStdString() + "'\nexec sleep 600\n");
    QFile::setPermissions(file("7z"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto manager = std::make_unique<UncompressManager>();
    SignalLog log(*manager);
    manager->startExtract(file("app.zip"), QString::fromStdString(target.path().string()));
    pid_t child = 0;
    // Polls until the script has written a positive id, with the default deadline of 60 s.
    ASSERT_TRUE(velmora::testing::waitUntil([&] {
        QFile note(started);
        child = note.open(QIODevice::ReadOnly) ? note.readAll().trimmed().toInt() : 0;
        return child > 0;
    }));
    // Destroying the manager must end and reap the child without sending finished.
    manager.reset();
    // Ended and reaped: the process id names nothing any more.
    EXPECT_EQ(::kill(child, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    // It went without a word: nothing signals from a manager on its way out.
    for (const auto& line : log.lines) {
        EXPECT_FALSE(line.startsWith("finished")) << line.toStdString();
    }
}

}  // namespace
