#include "install_folder.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "test_files.hpp"

namespace {

// The batch exactly as the uninstaller must leave it: six lines, line feeds only, no BOM.
const QByteArray expectedBatch =
    "@echo off\nTIMEOUT /T 1\nSET DEL_DIR=%~dp0\nCD %~dp0..\ntaskkill /IM uninstall.exe\n"
    "RD /S /Q \"%DEL_DIR%\"\n";

// A product folder with nested, hidden and linked entries, and a folder outside it that a link
// inside points to.
struct Fixture {
    QTemporaryDir root;
    QString folder = root.filePath("Velmora");
    QString outside = root.filePath("outside");

    Fixture() {
        writeFile(folder + "/Velmora.exe", "launcher");
        writeFile(folder + "/webView2/locales/en-US.pak", "pak");
        writeFile(folder + "/.hidden", "h");
        writeFile(outside + "/keep.txt", "mine");
        QFile::link(outside, folder + "/link-to-outside");
    }
};

}  // namespace

class InstallFolderTest : public QObject {
    Q_OBJECT

private slots:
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
    }
    void batchOnlyForAnExistingProductFolder() {
        QFETCH(QString, existing);
        QFETCH(QString, recorded);
        QFETCH(QString, batch);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(existing));
        const auto inRoot = [&](const QString& path) {
            return path.isEmpty() ? path : path.arg(root.path());
        };
        const auto file = delayDeleteBatchFor(inRoot(recorded), "Velmora", '/');
        QCOMPARE(file.value_or(QString()), inRoot(batch));
    }

    void batchFileHoldsTheSixLinesAndReplacesAnOlderOne() {
        QTemporaryDir root;
        const QString file = delayDeleteBatchPath(root.filePath("Velmora"), '/');
        writeFile(file, QByteArray(500, 'x') + "\r\nold batch\r\n");
        QVERIFY(writeDelayDeleteBatchFile(file));
        QCOMPARE(readFile(file), expectedBatch);
    }

    void batchFileInAMissingFolderFails() {
        QTemporaryDir root;
        QVERIFY(!writeDelayDeleteBatchFile(root.filePath("gone/uninstallDelay.bat")));
    }

    void folderRemovalLeavesLinkedFoldersAlone() {
        Fixture fixture;
        QVERIFY(removeFolderExcept(fixture.folder, {}));
        QVERIFY(!QFileInfo::exists(fixture.folder));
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

        QVERIFY(!removeFolderExcept(fixture.folder, runningExecutables()));
        QVERIFY(QFileInfo::exists(held));
        QCOMPARE(
            QDir(fixture.folder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"bin"});
        QCOMPARE(readFile(fixture.outside + "/keep.txt"), QByteArray("mine"));
        running.kill();
        running.waitForFinished();
    }

    void missingFolderIsNotRemoved() {
        QTemporaryDir root;
        QVERIFY(!removeFolderExcept(root.filePath("Velmora"), {}));
    }
};

QTEST_GUILESS_MAIN(InstallFolderTest)
#include "install_folder_test.moc"
