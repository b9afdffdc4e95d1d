/*
 * Checks the uninstaller's folder rules: which path texts count as the product folder, when two
 * Windows-style path texts name the same place, where and when the self-delete batch is written,
 * and what folder removal leaves behind. Every slot builds its own QTemporaryDir tree, so rows
 * share no files. Fixture gives removal a product folder with nested, hidden and linked entries
 * plus an outside folder those links reach, so each test can check that nothing outside was
 * touched. Mount only succeeds when the suite runs in a mount namespace of its own, and the test
 * that needs it skips otherwise.
 */
#include "install_folder.hpp"

#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "delay_delete_batch.hpp"
#include "test_files.hpp"

// Registers std::errc as a metatype so it can be a QTest data column, as the
// linked-or-missing-folder rows need.
Q_DECLARE_METATYPE(std::errc)

namespace {

// The batch exactly as the uninstaller must leave it: six lines, line feeds only, no BOM, the
// folder quoted wherever cmd expands it.
const QByteArray expectedBatch =
    "@echo off\nTIMEOUT /T 1\nSET \"DEL_DIR=%~dp0\"\nCD /D \"%~dp0..\"\n"
    "taskkill /IM uninstall.exe\nRD /S /Q \"%DEL_DIR%\"\n";

// A product folder with nested, hidden and linked entries, and a folder outside it that a link
// inside points to.
struct Fixture {
    // Declared first on purpose: members are initialised in declaration order, so root exists
    // before folder and outside call its filePath.
    QTemporaryDir root;
    QString folder = root.filePath("Velmora");
    QString outside = root.filePath("outside");

    Fixture() {
        writeFile(folder + "/Velmora.exe", "launcher");
        writeFile(folder + "/webView2/locales/en-US.pak", "pak");
        writeFile(folder + "/.hidden", "h");
        writeFile(outside + "/keep.txt", "mine");
        // A link to a folder and a link to a file inside the product folder; removal passes only
        // if it drops these links without following them, which the check that outside/keep.txt
        // still reads "mine" proves.
        QFile::link(outside, folder + "/link-to-outside");
        QFile::link(outside + "/keep.txt", folder + "/webView2/link-to-file");
    }
};

// A small tmpfs mounted for the fixture's life; the suite runs in a mount namespace of its own.
struct Mount {
    QString point;
    // Set only when the mount call succeeded; the destructor unmounts only then, and tests read it
    // to decide whether to skip.
    bool mounted = false;

    explicit Mount(const QString& at) : point(at) {
        QDir().mkpath(point);
        // Needs mount rights, normally from the suite's own mount namespace; without them mount
        // fails and mounted stays false.
        mounted = ::mount("tmpfs", point.toUtf8().constData(), "tmpfs", 0, "size=1m") == 0;
    }
    ~Mount() {
        if (mounted) {
            ::umount2(point.toUtf8().constData(), MNT_DETACH);
        }
    }
};

// The first leftover's kind; std::errc{} when nothing stayed.
std::errc failureOf(const SetupResult<velmora::platform::RemovalOutcome>& outcome) {
    // Turns a removal outcome into the kind of its first leftover, so removal checks compare
    // against std::errc the same way batch-write checks do.
    return outcome->complete() ? std::errc{} : ::failureOf(outcome->left.front().reason);
}

}  // namespace

class InstallFolderTest : public QObject {
    Q_OBJECT

private slots:
    // The rule is on the last path section: it must equal the name, ignoring letter case, with
    // nothing after it. So "MyVelmora", "Velmora.old", a trailing separator and a trailing ".."
    // all fail, as does an empty path.
    void productFolderRule_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ours");
        QTest::newRow("windows folder") << "C:\\Program Files\\Velmora" << true;
        QTest::newRow("forward slashes") << "C:/Program Files/Velmora" << true;
        QTest::newRow("letter case ignored") << "d:\\games\\VELMORA" << true;
        QTest::newRow("linux folder") << "/opt/Velmora" << true;
        QTest::newRow("name only ends the section") << "D:\\MyVelmora" << false;
        QTest::newRow("longer section") << "/opt/Velmora.old" << false;
        QTest::newRow("trailing backslash") << "D:\\Games\\Velmora\\" << false;
        QTest::newRow("trailing slash") << "/games/Velmora/" << false;
        QTest::newRow("parent of the folder") << "/opt/Velmora/.." << false;
        QTest::newRow("empty") << "" << false;
    }
    void productFolderRule() {
        QFETCH(QString, path);
        QFETCH(bool, ours);
        QCOMPARE(isProductFolder(path, "Velmora"), ours);
    }

    // Windows compares path text without regard to the separator's kind, its repetition at the
    // end or inside, and letter case; the root, and the two of a network path, still count.
    void samePathText_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("separators") << "C:/Games/Velmora"
                                    << "C:\\Games\\Velmora" << true;
        QTest::newRow("letter case") << "d:\\games\\VELMORA"
                                     << "D:\\Games\\Velmora" << true;
        QTest::newRow("trailing separator") << "D:\\Games\\Velmora\\"
                                            << "D:\\Games\\Velmora" << true;
        // Repeated separators inside the path collapse, so "/opt//Velmora" matches "/opt/Velmora".
        QTest::newRow("repeated separator") << "/opt//Velmora"
                                            << "/opt/Velmora" << true;
        // A leading separator is not dropped: a rooted path and a relative one never match.
        QTest::newRow("root") << "/opt/Velmora"
                              << "opt/Velmora" << false;
        // The two leading backslashes of a network path stay significant, so "\\host" is not
        // "\host".
        QTest::newRow("network path") << "\\\\host\\Velmora"
                                      << "\\host\\Velmora" << false;
        QTest::newRow("another folder") << "D:\\Games\\Velmora"
                                        << "D:\\Velmora" << false;
        QTest::newRow("a longer name") << "D:\\MyVelmora"
                                       << "D:\\Velmora" << false;
    }
    void samePathText() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // Checked in both orders, so the comparison must be symmetric.
        QCOMPARE(::samePathText(a, b), same);
        QCOMPARE(::samePathText(b, a), same);
    }

    // The program knows its own folder with the links above it resolved; the entry records it
    // as the user chose it.
    void aRecordedFolderNamesItsFolderThroughLinksAbove() {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("disk2/games/Velmora"));
        QVERIFY(QFile::link(root.filePath("disk2/games"), root.filePath("games")));
        // canonicalFilePath resolves the "games" link, giving the folder as the program itself
        // sees it.
        const QString real = QFileInfo(root.filePath("disk2/games/Velmora")).canonicalFilePath();
        QVERIFY(namesFolder(root.filePath("games/Velmora"), real));
        // Unlike isProductFolder, matching the recorded entry accepts a different letter case and
        // a trailing separator.
        QVERIFY(namesFolder(root.filePath("games/VELMORA/"), real));
        // The parent of the real folder is not accepted, even though it is reached through the
        // same link.
        QVERIFY(!namesFolder(root.filePath("games"), real));
        QVERIFY(!namesFolder(QString(), real));
    }

    // The caller chooses the separator; forward slashes in a Windows path are turned into
    // backslashes before the file name is added.
    void batchPath_data() {
        QTest::addColumn<QString>("installPath");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("batch");
        QTest::newRow("windows, forward slashes")
            << "C:/Games/Velmora" << QChar('\\') << "C:\\Games\\Velmora\\uninstallDelay.bat";
        QTest::newRow("windows, backslashes")
            << "C:\\Games\\Velmora" << QChar('\\') << "C:\\Games\\Velmora\\uninstallDelay.bat";
        QTest::newRow("linux") << "/opt/Velmora" << QChar('/') << "/opt/Velmora/uninstallDelay.bat";
    }
    void batchPath() {
        QFETCH(QString, installPath);
        QFETCH(QChar, separator);
        QFETCH(QString, batch);
        QCOMPARE(delayDeleteBatchPath(installPath, separator), batch);
    }

    // The batch is left only in the product's own folder, and only while it still exists.
    void batchOnlyForAnExistingProductFolder_data() {
        // Each row creates `existing`, records `recorded`, and expects either that batch path or
        // none.
        QTest::addColumn<QString>("existing");  // folder made under the temporary root
        QTest::addColumn<QString>("recorded");  // %1 = the temporary root
        QTest::addColumn<QString>("batch");     // empty: none
        QTest::newRow("product folder") << "games/Velmora"
                                        << "%1/games/Velmora"
                                        << "%1/games/Velmora/uninstallDelay.bat";
        QTest::newRow("letter case ignored") << "games/VELMORA"
                                             << "%1/games/VELMORA"
                                             << "%1/games/VELMORA/uninstallDelay.bat";
        QTest::newRow("trailing separator") << "games/Velmora"
                                            << "%1/games/Velmora/"
                                            << "";
        QTest::newRow("not ours") << "games/MyVelmora"
                                  << "%1/games/MyVelmora"
                                  << "";
        QTest::newRow("removed already") << "games"
                                         << "%1/games/Velmora"
                                         << "";
        QTest::newRow("nothing recorded") << "games/Velmora"
                                          << ""
                                          << "";
        // Only here does the link made below stand where the folder would be, so a link in the
        // folder's place must get no batch.
        QTest::newRow("a link in the folder's place") << "games/elsewhere"
                                                      << "%1/games/Velmora"
                                                      << "";
    }
    void batchOnlyForAnExistingProductFolder() {
        QFETCH(QString, existing);
        QFETCH(QString, recorded);
        QFETCH(QString, batch);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(existing));
        // Made in every row. Where games/Velmora already exists as a folder the call fails, and in
        // "removed already" the link points at nothing. Either way those rows are not disturbed.
        QFile::link(root.filePath("games/elsewhere"), root.filePath("games/Velmora"));
        const auto inRoot = [&](const QString& path) {
            // Empty entries stay empty, meaning "nothing recorded" or "no batch", instead of
            // having the root filled in.
            return path.isEmpty() ? path : path.arg(root.path());
        };
        const auto file = delayDeleteBatchFor(inRoot(recorded), "Velmora", '/');
        // An empty optional is compared as an empty string, so "no batch" rows match their empty
        // expectation.
        QCOMPARE(file ? *file : QString(), inRoot(batch));
    }

    // The text does not depend on the folder; cmd's specials in the folder's name change
    // nothing of it.
    void batchFileHoldsTheSixLinesAndReplacesAnOlderOne_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain folder") << "Velmora";
        // The folder name carries cmd's & and ^; the expected text stays identical, so no name is
        // ever written into the batch.
        QTest::newRow("folder holding & and ^") << "Games & Apps ^1/Velmora";
    }
    void batchFileHoldsTheSixLinesAndReplacesAnOlderOne() {
        QFETCH(QString, folder);
        QTemporaryDir root;
        const QString file = delayDeleteBatchPath(root.filePath(folder), '/');
        // The old content is longer than the new six lines and uses CR LF, so a write that did not
        // truncate would leave bytes behind and fail the exact comparison.
        writeFile(file, QByteArray(500, 'x') + "\r\nold batch\r\n");
        QCOMPARE(failureOf(writeDelayDeleteBatchFile(file)), std::errc{});
        QCOMPARE(readFile(file), expectedBatch);
    }

    // A link planted at the batch's name is replaced by the batch, its target left unchanged.
    void batchFileReplacesALinkAtItsName() {
        QTemporaryDir root;
        const QString folder = root.filePath("Velmora");
        const QString target = root.filePath("victim.txt");
        writeFile(target, "precious");
        QDir().mkpath(folder);
        const QString file = delayDeleteBatchPath(folder, '/');
        // The batch's name is planted as a link to a file outside the folder.
        QVERIFY(QFile::link(target, file));

        QCOMPARE(failureOf(writeDelayDeleteBatchFile(file)), std::errc{});
        // The target keeps its text, so the batch was not written through the link.
        QCOMPARE(readFile(target), QByteArray("precious"));
        QVERIFY(!QFileInfo(file).isSymLink());
        QCOMPARE(readFile(file), expectedBatch);
    }

    void batchFileIsNotWrittenThroughALinkedFolderOrIntoAMissingOne_data() {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<std::errc>("failure");
        // A link standing in for the folder is refused with a link-level error rather than
        // followed into "elsewhere".
        QTest::newRow("linked folder") << true << std::errc::too_many_symbolic_link_levels;
        // A missing folder is reported, not created.
        QTest::newRow("missing folder") << false << std::errc::no_such_file_or_directory;
    }
    void batchFileIsNotWrittenThroughALinkedFolderOrIntoAMissingOne() {
        QFETCH(bool, linked);
        QFETCH(std::errc, failure);
        QTemporaryDir root;
        QDir().mkpath(root.filePath("elsewhere"));
        if (linked) {
            QVERIFY(QFile::link(root.filePath("elsewhere"), root.filePath("Velmora")));
        }
        QCOMPARE(failureOf(writeDelayDeleteBatchFile(root.filePath("Velmora/uninstallDelay.bat"))),
                 failure);
        // In both rows nothing may appear in the real folder the link points to.
        QVERIFY(QDir(root.filePath("elsewhere")).isEmpty());
    }

    void onlyTheProductFolderIsRemoved_data() {
        QTest::addColumn<QString>("path");  // below the fixture's root
        QTest::newRow("another name") << "outside";
        QTest::newRow("trailing separator") << "Velmora/";
        // ".." after the product name resolves to the folder above, so the text rule rejects it
        // before anything is removed.
        QTest::newRow("the folder above, named through it") << "Velmora/..";
    }
    void onlyTheProductFolderIsRemoved() {
        QFETCH(QString, path);
        Fixture fixture;
        // An empty running list: the check must refuse on the path alone.
        const auto refused = removeProductFolder(fixture.root.filePath(path), "Velmora", {});
        QVERIFY(!refused);
        QCOMPARE(refused.error().kind(), SetupErrorKind::NotProductFolder);
        QCOMPARE(readFile(fixture.folder + "/Velmora.exe"), QByteArray("launcher"));
        QCOMPARE(readFile(fixture.outside + "/keep.txt"), QByteArray("mine"));
    }

    void folderRemovalKeepsARunningProgramAndItsFolders() {
        Fixture fixture;
        const QString held = fixture.folder + "/bin/held";
        QDir().mkpath(fixture.folder + "/bin");
        QVERIFY(QFile::copy("/bin/sleep", held));
        QProcess running;
        running.start(held, {"60"});
        QVERIFY(running.waitForStarted());

        // The running copy is passed in, so its file and the folders holding it are kept rather
        // than reported as leftovers.
        const auto outcome = removeProductFolder(fixture.folder, "Velmora", runningExecutables());
        // What the self-delete takes is no leftover.
        QCOMPARE(failureOf(outcome), std::errc{});
        QVERIFY(outcome->kept);
        QVERIFY(QFileInfo::exists(held));
        // Only "bin" survives: the hidden file and both links were removed too.
        QCOMPARE(
            QDir(fixture.folder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"bin"});
        QCOMPARE(readFile(fixture.outside + "/keep.txt"), QByteArray("mine"));
        running.kill();
        running.waitForFinished();
    }

    // A mount at the recorded path gets no batch, as a link there does not.
    void aMountAtTheFolderGetsNoBatch() {
        QTemporaryDir root;
        const Mount documents(root.filePath("Velmora"));
        if (!documents.mounted) {
            QSKIP("no tmpfs can be mounted here (needs a mount namespace of the suite's own)");
        }
        // A mount point at the recorded path is refused, just as a link there is.
        QVERIFY(!delayDeleteBatchFor(documents.point, "Velmora", '/'));
    }
};

// No GUI application is created; these checks touch only files, processes and mounts.
QTEST_GUILESS_MAIN(InstallFolderTest)
#include "install_folder_test.moc"
