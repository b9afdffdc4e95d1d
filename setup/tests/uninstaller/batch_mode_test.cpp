#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

#include "common/required_names.hpp"
#include "common/setup_controller.hpp"
#include "delay_delete_batch.hpp"
#include "platform/detached_process.hpp"
#include "platform/named_mutex.hpp"
#include "test_files.hpp"

// The self-delete batch as the hidden copy of the uninstaller runs it, in the situation it is
// written for: the interpreter is the "uninstall.exe" inside the folder that it deletes, an
// older uninstaller still runs from that folder, and another one runs from elsewhere.
namespace {

const QByteArray batch = delayDeleteBatchText();

// A stand-in program named "uninstall.exe" at `path`, running until it is ended.
struct Running {
    QProcess process;

    explicit Running(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile::copy("/bin/sleep", path);
        process.start(path, {"60"});
        process.waitForStarted();
    }
    ~Running() {
        process.kill();
        process.waitForFinished();
    }
};

struct Install {
    QTemporaryDir root;
    QString folder = root.filePath("Velmora");
    QString program = folder + "/uninstall.exe";
    QString batchFile = folder + "/uninstallDelay.bat";

    Install() {
        QDir().mkpath(folder + "/webView2");
        QFile::copy(VELMORA_UNINSTALL_BIN, program);
        writeFile(folder + "/Velmora.exe", "launcher");
        writeFile(folder + "/webView2/runtime.pak", "pak");
        writeFile(root.filePath("sibling.txt"), "stays");
    }

    // Starts the batch mode on `file` from the program's own folder, optionally inside
    // `wrapper` (a shell command line that ends by running "$@").
    void startBatch(QProcess& interpreter, const QString& file, const QString& wrapper = {}) {
        interpreter.setWorkingDirectory(folder);
        const QStringList command{program, "--run-hidden-batch", file};
        if (wrapper.isEmpty()) {
            interpreter.start(command.first(), command.mid(1));
        } else {
            interpreter.start("sh", QStringList{"-c", wrapper, "sh"} + command);
        }
    }
    // Runs the batch mode as startBatch does; gives its exit code and error output.
    std::pair<int, QByteArray> runBatch(const QString& file, const QString& wrapper = {}) {
        QProcess interpreter;
        startBatch(interpreter, file, wrapper);
        interpreter.waitForFinished(20000);
        return {interpreter.exitStatus() == QProcess::NormalExit ? interpreter.exitCode() : -1,
                interpreter.readAllStandardError()};
    }
    std::pair<int, QByteArray> runBatch() { return runBatch(batchFile); }
};

// The setup programs' lock as a third process finds it: true while someone holds it.
bool setupLockHeld() {
    velmora::platform::NamedMutex probe;
    const auto error = velmora::platform::NamedMutex::create(
        velmora::setup::names::kSetupMutex, velmora::platform::MutexScope::Machine, probe);
    return !error && probe.state() == velmora::platform::NamedMutex::State::AlreadyExists;
}

// True once the process `pid` sleeps (nanosleep or clock_nanosleep, x86-64): the batch in its
// one-second wait, after its checks and before its steps.
bool sleeps(qint64 pid) {
    QFile calls(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!calls.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray call = calls.readAll().split(' ').first();
    return call == "35" || call == "230";
}

bool endedBy(QProcess& process, int signal) {
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::CrashExit &&
           process.exitCode() == signal;
}

}  // namespace

class BatchModeTest : public QObject {
    Q_OBJECT

private slots:
    // The setup programs' lock of this test alone, which every batch started here inherits.
    void initTestCase() {
        QVERIFY(locks.isValid());
        qputenv("VELMORA_LOCK_ROOT", QFile::encodeName(locks.path()));
        lockFile =
            locks.filePath(QStringLiteral("%1.lock").arg(velmora::setup::names::kSetupMutex));
        QVERIFY(!setupLockHeld());  // and the lock file is there
    }

    void deletesItsFolderAfterClosingTheUninstallersInIt() {
        Install install;
        Running inside(install.folder + "/old/uninstall.exe");
        Running elsewhere(install.root.filePath("elsewhere/uninstall.exe"));
        QCOMPARE(failureOf(writeDelayDeleteBatchFile(install.batchFile)), std::errc{});

        const auto [code, errors] = install.runBatch();
        QCOMPARE(errors, QByteArray());
        QCOMPARE(code, 0);
        QVERIFY(!QFileInfo::exists(install.folder));
        QVERIFY(QFileInfo::exists(install.root.filePath("sibling.txt")));
        // Asked to close, not killed; an uninstaller outside the folder is not ours to end.
        QVERIFY(endedBy(inside.process, SIGTERM));
        QCOMPARE(elsewhere.process.state(), QProcess::Running);
    }

    void refusesAnyOtherText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("refusal");
        const QList<QByteArray> lines = batch.split('\n').mid(0, 6);
        const auto joined = [](const QList<QByteArray>& parts) { return parts.join('\n') + '\n'; };
        QTest::newRow("extra line") << batch + "del /Q C:\\*\n"
                                    << QByteArray("refused line 7: del /Q C:\\*");
        QTest::newRow("reordered")
            << joined({lines[0], lines[2], lines[1], lines[3], lines[4], lines[5]})
            << "refused line 2: " + lines[2];
        QTest::newRow("duplicate")
            << joined({lines[0], lines[1], lines[1], lines[2], lines[3], lines[4], lines[5]})
            << "refused line 3: " + lines[1];
        QTest::newRow("line missing")
            << joined(lines.mid(0, 5)) << QByteArray("refused line 6: (missing)");
        QTest::newRow("last line feed missing")
            << batch.chopped(1) << "refused line 6: " + lines[5];
        QTest::newRow("unquoted folder")
            << QByteArray(batch).replace("SET \"DEL_DIR=%~dp0\"", "SET DEL_DIR=%~dp0")
            << QByteArray("refused line 3: SET DEL_DIR=%~dp0");
        QTest::newRow("other folder removed")
            << QByteArray(batch).replace("%DEL_DIR%", "C:\\") << QByteArray("refused line 6");
        QTest::newRow("other program closed")
            << QByteArray(batch).replace("uninstall.exe", "explorer.exe")
            << QByteArray("refused line 5: taskkill /IM explorer.exe");
        QTest::newRow("carriage returns")
            << QByteArray(batch).replace("\n", "\r\n") << QByteArray("refused line 1");
        QTest::newRow("blank line") << "\n" + batch << QByteArray("refused line 1: \n");
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + batch << QByteArray("refused line 1");
    }
    void refusesAnyOtherText() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, refusal);
        Install install;
        Running inside(install.folder + "/old/uninstall.exe");
        writeFile(install.batchFile, text);

        const auto [code, errors] = install.runBatch();
        QCOMPARE(code, 1);
        QVERIFY2(errors.contains(refusal), errors.constData());
        QVERIFY(QFileInfo::exists(install.folder + "/webView2/runtime.pak"));
        QVERIFY(QFileInfo::exists(install.batchFile));
        QCOMPARE(inside.process.state(), QProcess::Running);
    }

    // Only a regular file is read, without waiting on it: a FIFO would block the reader for
    // ever, a link may name any file.
    void refusesWhatIsNoRegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to a batch elsewhere") << "link";
        QTest::newRow("folder") << "folder";
    }
    void refusesWhatIsNoRegularFile() {
        QFETCH(QString, kind);
        Install install;
        const QString elsewhere = install.root.filePath("elsewhere/Velmora/uninstallDelay.bat");
        writeFile(elsewhere, batch);
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(install.batchFile.toUtf8().constData(), 0600), 0);
        } else if (kind == "link") {
            QVERIFY(QFile::link(elsewhere, install.batchFile));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(install.batchFile));
        }

        const auto [code, errors] = install.runBatch();
        QCOMPARE(code, 1);
        QVERIFY2(errors.contains("cannot be read"), errors.constData());
        QVERIFY(QFileInfo::exists(install.folder + "/Velmora.exe"));
        QVERIFY(QFileInfo::exists(elsewhere));
    }

    // The six lines placed in a folder of another name delete nothing.
    void leavesAFolderOfAnotherNameAlone() {
        Install install;
        const QString documents = install.root.filePath("Documents");
        writeFile(documents + "/letter.txt", "mine");
        QCOMPARE(failureOf(writeDelayDeleteBatchFile(documents + "/uninstallDelay.bat")),
                 std::errc{});

        const auto [code, errors] = install.runBatch(documents + "/uninstallDelay.bat");
        QCOMPARE(code, 1);
        QVERIFY2(errors.contains("is not a Velmora folder"), errors.constData());
        QCOMPARE(readFile(documents + "/letter.txt"), QByteArray("mine"));
    }

    // The folder swapped for a link to another product folder (one holding a batch of its own)
    // before the removal: the link goes, the folder it names keeps everything.
    void removesAFolderSwappedForALinkAsALink() {
        Install install;
        const QString decoy = install.root.filePath("other/Velmora");
        writeFile(decoy + "/saves/slot1", "progress");
        QCOMPARE(failureOf(writeDelayDeleteBatchFile(decoy + "/uninstallDelay.bat")), std::errc{});
        const QString linked = install.root.filePath("linked/Velmora");
        QDir().mkpath(install.root.filePath("linked"));
        QVERIFY(QFile::link(decoy, linked));

        const auto [code, errors] = install.runBatch(linked + "/uninstallDelay.bat");
        QCOMPARE(errors, QByteArray());
        QCOMPARE(code, 0);
        QVERIFY(!QFileInfo(linked).isSymLink());
        QCOMPARE(readFile(decoy + "/saves/slot1"), QByteArray("progress"));
        QVERIFY(QFileInfo::exists(decoy + "/uninstallDelay.bat"));
    }

    // The batch holds the setup programs' lock from its start to its end, whatever it finds as
    // its inherited descriptor: the lock that its starter handed down and let go of at once, no
    // descriptor (a start by hand), another file, or the lock file unlocked. What it finds is
    // never taken for the lock unchecked.
    void holdsTheSetupLockForItsWholeRun_data() {
        QTest::addColumn<QString>("given");
        QTest::newRow("the lock handed down") << "handed";
        QTest::newRow("nothing") << QString();
        QTest::newRow("another file") << openAs3(QCoreApplication::applicationFilePath());
        QTest::newRow("the lock file, unlocked") << openAs3(lockFile);
    }
    void holdsTheSetupLockForItsWholeRun() {
        QFETCH(QString, given);
        Install install;
        QCOMPARE(failureOf(writeDelayDeleteBatchFile(install.batchFile)), std::errc{});
        QProcess interpreter;
        velmora::platform::ProcessId handedTo = 0;
        if (given == "handed") {
            velmora::platform::NamedMutex held;
            QCOMPARE(failureOf(velmora::platform::NamedMutex::create(
                         velmora::setup::names::kSetupMutex, velmora::platform::MutexScope::Machine,
                         held)),
                     std::errc{});
            QCOMPARE(failureOf(velmora::platform::start_hidden(
                         {install.program.toStdString(),
                          install.folder.toStdString(),
                          {"--run-hidden-batch", install.batchFile.toStdString()},
                          {}},
                         held.handle(), handedTo)),
                     std::errc{});
            // Handed to that child alone: our own handle still closes on exec.
            QVERIFY(::fcntl(held.handle(), F_GETFD) & FD_CLOEXEC);
        } else {
            install.startBatch(interpreter, install.batchFile, given);
        }
        const qint64 pid = handedTo != 0 ? handedTo : interpreter.processId();

        QTRY_VERIFY_WITH_TIMEOUT(sleeps(pid), 10000);
        ::kill(static_cast<pid_t>(pid), SIGSTOP);
        const bool heldInItsWait = setupLockHeld();
        ::kill(static_cast<pid_t>(pid), SIGCONT);
        QVERIFY(heldInItsWait);
        int code = -1;
        if (handedTo != 0) {
            velmora::platform::ExitStatus status;
            QCOMPARE(failureOf(velmora::platform::wait_for_exit(handedTo, status)), std::errc{});
            code = status == velmora::platform::ExitStatus{} ? 0 : 1;
        } else {
            QVERIFY(interpreter.waitForFinished(20000));
            QCOMPARE(interpreter.readAllStandardError(), QByteArray());
            code = interpreter.exitCode();
        }
        QCOMPARE(code, 0);
        QVERIFY(!QFileInfo::exists(install.folder));
        QVERIFY(!setupLockHeld());
    }

    // While another setup program holds the lock, a batch started without it removes nothing,
    // even when it finds the lock file open, but not locked, as its inherited descriptor.
    void refusesWhileAnotherSetupProgramRuns_data() {
        QTest::addColumn<QString>("given");
        QTest::newRow("nothing") << QString();
        QTest::newRow("the lock file, unlocked") << openAs3(lockFile);
    }
    void refusesWhileAnotherSetupProgramRuns() {
        QFETCH(QString, given);
        Install install;
        Running inside(install.folder + "/old/uninstall.exe");
        QCOMPARE(failureOf(writeDelayDeleteBatchFile(install.batchFile)), std::errc{});
        velmora::platform::NamedMutex other;
        QCOMPARE(
            failureOf(velmora::platform::NamedMutex::create(
                velmora::setup::names::kSetupMutex, velmora::platform::MutexScope::Machine, other)),
            std::errc{});

        const auto [code, errors] = install.runBatch(install.batchFile, given);
        QCOMPARE(code, 1);
        QVERIFY2(errors.contains("batch: Another setup program is running"), errors.constData());
        QVERIFY(QFileInfo::exists(install.folder + "/webView2/runtime.pak"));
        QCOMPARE(inside.process.state(), QProcess::Running);
    }

    // A file system mounted inside stays, and the batch ends with a failure.
    void failsWhenItCannotRemoveEverything() {
        Install install;
        QDir().mkpath(install.folder + "/mounted");
        QCOMPARE(failureOf(writeDelayDeleteBatchFile(install.batchFile)), std::errc{});
        // A mount namespace of the interpreter's own (a user namespace lets a normal user
        // mount a tmpfs); 97 when this machine allows neither.
        const QString inMountNamespace =
            QStringLiteral(
                "exec unshare --map-root-user --mount sh -c "
                "'mount -t tmpfs tmpfs \"$0/mounted\" || exit 97; "
                "echo theirs > \"$0/mounted/other-disk.txt\"; \"$@\"; code=$?; "
                "cat \"$0/mounted/other-disk.txt\" >&2; exit $code' %1 \"$@\"")
                .arg(install.folder);

        const auto [code, errors] = install.runBatch(install.batchFile, inMountNamespace);
        if (code == 97 || errors.contains("unshare failed")) {
            QSKIP(qPrintable("no tmpfs can be mounted here: " + errors));
        }
        QCOMPARE(code, 1);
        QVERIFY2(errors.contains("batch: The self-delete batch's step RD failed"),
                 errors.constData());
        QVERIFY2(errors.endsWith("theirs\n"), errors.constData());
        QVERIFY(QFileInfo::exists(install.folder + "/mounted"));
        QVERIFY(!QFileInfo::exists(install.folder + "/webView2"));
    }

private:
    // A wrapper that opens `file` (without locking it) as descriptor 3.
    static QString openAs3(const QString& file) { return "exec 3<\"" + file + "\"; exec \"$@\""; }

    QTemporaryDir locks;
    QString lockFile;
};

QTEST_GUILESS_MAIN(BatchModeTest)
#include "batch_mode_test.moc"
