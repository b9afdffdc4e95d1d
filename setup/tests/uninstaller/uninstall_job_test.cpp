/*
 * Drives the removal worker against a registry hive, desktop and Programs folder that Machine
 * points into a temporary folder through environment variables, and checks what each scenario
 * leaves behind. Machine::install lays out a product, its uninstall entry and its links. runJob
 * runs UnInstallJob::DoWork once on a worker thread and records the progress values and signals in
 * the order they come. Each test then compares that record, and the files, links and registry
 * values that remain, with its data row.
 */
#include "uninstall_job.hpp"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>

#include "common/registry_settings.hpp"
#include "test_files.hpp"

// The removal worker against a real registry hive, desktop and Programs folder, all under a
// temporary folder, on a thread of its own as the window runs it.
namespace {

// Key prefix of every uninstall entry used here: the product's entry, its Extras subkey and the
// other product's entry all sit under it.
const QString kUninstallRoot =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");

struct Machine {
    // Deleted with all its contents when the Machine goes out of scope, so each test starts from
    // an empty tree.
    QTemporaryDir root;
    QString desktop = root.filePath("home/Desktop");
    QString programs = root.filePath("programs");
    QString productPrograms = programs + "/Velmora";

    // The variables are process-wide, so only the latest Machine's paths are in effect; each test
    // builds exactly one.
    Machine() {
        qputenv("VELMORA_REGISTRY_ROOT", root.filePath("registry").toUtf8());
        qputenv("HOME", root.filePath("home").toUtf8());
        qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
        qputenv("VELMORA_COMMON_PROGRAMS", programs.toUtf8());
        QDir().mkpath(desktop);
        QDir().mkpath(programs);
    }

    QStringList links() const {
        QStringList found;
        for (const QString& link : {desktop + "/Velmora.lnk", productPrograms + "/Velmora.lnk",
                                    productPrograms + "/shortcut_uninstall.lnk"}) {
            // exists() follows the link, so a link whose target is missing is caught only by
            // isSymLink.
            if (QFileInfo(link).isSymLink() || QFileInfo::exists(link)) {
                found << link;
            }
        }
        return found;
    }

    // An installed product: folder (unless `folder` is empty), entry, links and a second
    // product's entry that must stay.
    void install(const QString& folder, const QString& recordedPath, bool programsFolder) {
        // An empty folder leaves the files out, for the "folder gone already" row, while the entry
        // and links are still written.
        if (!folder.isEmpty()) {
            writeFile(folder + "/Velmora.exe", "launcher");
            writeFile(folder + "/webView2/runtime.pak", "pak");
        }
        RegistrySettings entry(kUninstallRoot + "Velmora");
        QVERIFY(entry.setValue("DisplayName", "Velmora"));
        // A null path leaves InstallPath out, while an empty one stores an empty value; the two
        // "install path" rows rely on this difference.
        if (!recordedPath.isNull()) {
            QVERIFY(entry.setValue("InstallPath", recordedPath));
        }
        // Extras checks that the product's whole key tree goes, and OtherGame that nothing beyond
        // that key does.
        QVERIFY(RegistrySettings(kUninstallRoot + "Velmora\\Extras").setValue("Kept", "no"));
        QVERIFY(RegistrySettings(kUninstallRoot + "OtherGame").setValue("DisplayName", "Other"));
        // With an empty folder the target becomes "/Velmora.exe", so the links dangle.
        const QString target = folder + "/Velmora.exe";
        QFile::link(target, desktop + "/Velmora.lnk");
        if (programsFolder) {
            QDir().mkpath(productPrograms);
            QFile::link(target, productPrograms + "/Velmora.lnk");
            // Points at an uninstall.exe in the root that is never written, so this link always
            // dangles.
            QFile::link(root.filePath("uninstall.exe"),
                        productPrograms + "/shortcut_uninstall.lnk");
        }
    }
};

// Runs the job once on a worker thread; gives its reports and, between them, "event" where a
// call queued to the worker thread after the report 20 ran, and "report" where it told what
// stayed (into `report`).
QStringList runJob(RemovalReport* report = nullptr) {
    // Declared first so it is destroyed last, after the job and helper object that live on it.
    QThread thread;
    // Both live on the worker thread and go once it has finished.
    auto job = std::make_unique<UnInstallJob>();
    auto onWorker = std::make_unique<QObject>();
    QMutex guard;
    QStringList seen;
    const auto note = [&](const QString& what) {
        QMutexLocker lock(&guard);
        seen << what;
    };
    // The direct connection runs this handler on the worker thread as the job emits. The "event"
    // call is queued to an object on that same thread, so it runs only once the worker's event
    // loop gets control. Its place in the list shows whether the job lets queued events through
    // after reporting 20.
    QObject::connect(
        job.get(), &UnInstallJob::uninstallProgress, job.get(),
        [&](int value) {
            note(QString::number(value));
            if (value == 20) {
                QMetaObject::invokeMethod(
                    onWorker.get(), [&]() { note("event"); }, Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
    QObject::connect(
        job.get(), &UnInstallJob::removalFinished, job.get(),
        [&](const RemovalReport& told) {
            note("report");
            if (report) {
                *report = told;
            }
        },
        Qt::DirectConnection);
    job->moveToThread(&thread);
    onWorker->moveToThread(&thread);
    // The slot runs on the worker thread once its event loop starts; quit() ends that loop after
    // DoWork returns, and wait() allows at most 30 seconds.
    QObject::connect(&thread, &QThread::started, job.get(), [&]() {
        job->DoWork();
        QThread::currentThread()->quit();
    });
    thread.start();
    thread.wait(30000);
    return seen;
}

}  // namespace

class UnInstallJobTest : public QObject {
    Q_OBJECT

private slots:
    // A full removal reports 20, lets the queued event run, signals its report and ends on 100. A
    // row with no usable InstallPath only reports 100 and removes nothing. The trailing separator
    // and MyVelmora rows expect the entry and links to go while the folder stays.
    void removal_data() {
        QTest::addColumn<QString>("folder");  // relative to the machine's root; empty for none
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<bool>("programsFolder");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("entryRemoved");
        QTest::addColumn<bool>("folderRemoved");
        const QStringList full{"20", "event", "report", "100"};
        QTest::newRow("product folder") << "games/Velmora"
                                        << "%1/games/Velmora" << true << full << true << true;
        QTest::newRow("letter case ignored") << "games/VELMORA"
                                             << "%1/games/VELMORA" << true << full << true << true;
        QTest::newRow("trailing separator") << "games/Velmora"
                                            << "%1/games/Velmora/" << true << full << true << false;
        QTest::newRow("a folder that is not ours")
            << "games/MyVelmora"
            << "%1/games/MyVelmora" << true << full << true << false;
        QTest::newRow("folder gone already") << ""
                                             << "%1/games/Velmora" << true << full << true << false;
        QTest::newRow("no Programs folder") << "games/Velmora"
                                            << "%1/games/Velmora" << false << full << true << true;
        QTest::newRow("empty install path") << "games/Velmora"
                                            << "" << true << QStringList{"100"} << false << false;
        QTest::newRow("no install path")
            << "games/Velmora" << QString() << true << QStringList{"100"} << false << false;
    }
    void removal() {
        QFETCH(QString, folder);
        QFETCH(QString, recorded);
        QFETCH(bool, programsFolder);
        QFETCH(QStringList, reports);
        QFETCH(bool, entryRemoved);
        QFETCH(bool, folderRemoved);
        Machine machine;
        const QString installFolder = folder.isEmpty() ? QString() : machine.root.filePath(folder);
        // %1 becomes the root, e.g. "%1/games/Velmora" gives "<root>/games/Velmora". An empty or
        // null value is passed on as it is, so the null and empty cases stay distinct.
        machine.install(installFolder,
                        recorded.isEmpty() ? recorded : recorded.arg(machine.root.path()),
                        programsFolder);
        // Kept so that a run which removes no entry can be checked to leave every link as it was.
        const QStringList linksBefore = machine.links();

        QCOMPARE(runJob(), reports);
        QCOMPARE(RegistrySettings(kUninstallRoot + "OtherGame").value("DisplayName").value(),
                 "Other");
        QCOMPARE(
            RegistrySettings(kUninstallRoot + "Velmora").value("DisplayName").value().isEmpty(),
            entryRemoved);
        QCOMPARE(
            RegistrySettings(kUninstallRoot + "Velmora\\Extras").value("Kept").value().isEmpty(),
            entryRemoved);
        QCOMPARE(machine.links(), entryRemoved ? QStringList() : linksBefore);
        // The row with no installed folder has nothing to check here.
        if (!installFolder.isEmpty()) {
            QCOMPARE(!QFileInfo::exists(installFolder), folderRemoved);
        }
        // The product's folder in the Programs menu is not the worker's to remove.
        QCOMPARE(QFileInfo::exists(machine.productPrograms), programsFolder);
    }

    // What cannot be removed is told, by the hive file's path for the registry. A hive that
    // cannot be read removes nothing; an entry that cannot be removed stays with the uninstaller
    // to run again.
    void registryFailures_data() {
        // A folder made in place of a registry file makes the hive, or its lock, unusable.
        QTest::addColumn<QString>("blocked");  // made a folder, below the registry folder
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("removed");  // the links and the install folder
        QTest::addColumn<QString>("reason");
        QTest::newRow("a hive that is a folder")
            << "HKEY_LOCAL_MACHINE.ini" << QStringList{"report", "100"} << false
            << "the registry could not be read: ";
        QTest::newRow("a lock that is a folder")
            << "HKEY_LOCAL_MACHINE.ini.lock" << QStringList{"20", "event", "report", "100"} << true
            << "the uninstall entry could not be removed: ";
    }
    void registryFailures() {
        QFETCH(QString, blocked);
        QFETCH(QStringList, reports);
        QFETCH(bool, removed);
        QFETCH(QString, reason);
        Machine machine;
        const QString folder = machine.root.filePath("games/Velmora");
        machine.install(folder, folder, true);
        const QString hive = machine.root.filePath("registry/HKEY_LOCAL_MACHINE.ini");
        // Removes the hive file so that a folder can take its place; if no file of that name
        // exists, the call fails and changes nothing.
        QFile::remove(machine.root.filePath("registry/" + blocked));
        QVERIFY(QDir().mkpath(machine.root.filePath("registry/" + blocked)));

        RemovalReport report;
        QCOMPARE(runJob(&report), reports);
        QCOMPARE(report.left.size(), 1);
        // Both failures are told by the hive file's path, including the one where the lock was
        // blocked.
        QCOMPARE(report.left.front().path, hive);
        QVERIFY2(report.left.front().reason.startsWith(reason),
                 qPrintable(report.left.front().reason));
        // Both rows expect the entry to be flagged as kept.
        QVERIFY(report.entryKept);
        QCOMPARE(report.nothingRemoved, !removed);
        // removed covers the links and the folder together. With an unreadable hive both stay;
        // with a blocked lock both go.
        QCOMPARE(machine.links().isEmpty(), removed);
        QCOMPARE(QFileInfo::exists(folder), !removed);
    }

    // A link at the Programs menu's product folder leads to another program's links.
    void aLinkedProgramsFolderIsNotEntered() {
        Machine machine;
        const QString folder = machine.root.filePath("games/Velmora");
        // Without a Programs folder, productPrograms is free to become a link to another program's
        // folder.
        machine.install(folder, folder, false);
        const QString other = machine.root.filePath("other-program");
        writeFile(other + "/Velmora.lnk", "theirs");
        writeFile(other + "/shortcut_uninstall.lnk", "theirs too");
        QVERIFY(QFile::link(other, machine.productPrograms));

        RemovalReport report;
        runJob(&report);
        // The run still counts as complete, and the other program's links keep their own bytes.
        QVERIFY(report.complete());
        QCOMPARE(readFile(other + "/Velmora.lnk"), QByteArray("theirs"));
        QCOMPARE(readFile(other + "/shortcut_uninstall.lnk"), QByteArray("theirs too"));
        QVERIFY(!QFileInfo::exists(folder));
    }
};

QTEST_GUILESS_MAIN(UnInstallJobTest)
#include "uninstall_job_test.moc"
