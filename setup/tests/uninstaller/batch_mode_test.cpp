#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "install_folder.hpp"
#include "test_files.hpp"

// The self-delete batch as the hidden copy of the uninstaller runs it, in the situation it is
// written for: the interpreter is the "uninstall.exe" inside the folder that it deletes, and
// another uninstaller is still running.
namespace {

const QByteArray batch = delayDeleteBatchText();

struct Install {
    QTemporaryDir root;
    QString folder = root.filePath("Velmora");
    QString program = folder + "/uninstall.exe";
    QString batchFile = folder + "/uninstallDelay.bat";
    QProcess otherUninstaller;

    Install() {
        QDir().mkpath(folder + "/webView2");
        QFile::copy(VELMORA_UNINSTALL_BIN, program);
        writeFile(folder + "/Velmora.exe", "launcher");
        writeFile(folder + "/webView2/runtime.pak", "pak");
        writeFile(root.filePath("sibling.txt"), "stays");
        QDir().mkpath(root.filePath("elsewhere"));
        const QString other = root.filePath("elsewhere/uninstall.exe");
        QFile::copy("/bin/sleep", other);
        otherUninstaller.start(other, {"60"});
        otherUninstaller.waitForStarted();
    }
    ~Install() {
        otherUninstaller.kill();
        otherUninstaller.waitForFinished();
    }

    // Runs the batch mode from the program's own folder; gives its exit code and error output.
    std::pair<int, QByteArray> runBatch() {
        QProcess interpreter;
        interpreter.setWorkingDirectory(folder);
        interpreter.start(program, {"--run-hidden-batch", batchFile});
        interpreter.waitForFinished(30000);
        return {interpreter.exitStatus() == QProcess::NormalExit ? interpreter.exitCode() : -1,
                interpreter.readAllStandardError()};
    }
};

}  // namespace

class BatchModeTest : public QObject {
    Q_OBJECT

private slots:
    void deletesItsFolderAfterClosingOtherUninstallers() {
        Install install;
        QVERIFY(writeDelayDeleteBatchFile(install.batchFile));

        const auto [code, errors] = install.runBatch();
        QCOMPARE(code, 0);
        QCOMPARE(errors, QByteArray());
        QVERIFY(!QFileInfo::exists(install.folder));
        QVERIFY(QFileInfo::exists(install.root.filePath("sibling.txt")));
        // Asked to close, not killed.
        QVERIFY(install.otherUninstaller.waitForFinished(10000));
        QCOMPARE(install.otherUninstaller.exitStatus(), QProcess::CrashExit);
        QCOMPARE(install.otherUninstaller.exitCode(), SIGTERM);
    }

    void refusesAnyOtherCommand_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("refusal");
        QTest::newRow("extra command") << batch + "del /Q C:\\*\n"
                                       << QByteArray("refused line 7: del /Q C:\\*");
        QTest::newRow("other folder removed")
            << QByteArray(batch).replace("%DEL_DIR%", "C:\\") << QByteArray("refused line 6");
        QTest::newRow("other program closed")
            << QByteArray(batch).replace("uninstall.exe", "explorer.exe")
            << QByteArray("refused line 5: taskkill /IM explorer.exe");
        QTest::newRow("removal before the folder is set")
            << QByteArray("@echo off\nRD /S /Q \"%DEL_DIR%\"\n") << QByteArray("refused line 2");
        QTest::newRow("carriage returns")
            << QByteArray(batch).replace("\n", "\r\n") << QByteArray("refused line 1");
        QTest::newRow("blank line") << "\n" + batch << QByteArray("refused line 1: \n");
    }
    void refusesAnyOtherCommand() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, refusal);
        Install install;
        writeFile(install.batchFile, text);

        const auto [code, errors] = install.runBatch();
        QCOMPARE(code, 1);
        QVERIFY2(errors.contains("batch: " + refusal), errors.constData());
        QVERIFY(QFileInfo::exists(install.folder + "/webView2/runtime.pak"));
        QVERIFY(QFileInfo::exists(install.batchFile));
        QCOMPARE(install.otherUninstaller.state(), QProcess::Running);
    }

    void missingBatchFileFails() {
        Install install;
        const auto [code, errors] = install.runBatch();
        QCOMPARE(code, 1);
        QVERIFY(errors.contains("batch: cannot read"));
        QVERIFY(QFileInfo::exists(install.folder + "/Velmora.exe"));
    }
};

QTEST_GUILESS_MAIN(BatchModeTest)
#include "batch_mode_test.moc"
