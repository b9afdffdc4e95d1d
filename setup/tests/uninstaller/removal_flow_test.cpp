#include "removal_flow.hpp"

#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>

#include "common/registry_settings.hpp"
#include "test_files.hpp"
#include "uninstall_job.hpp"

// The removal flow against a real registry hive, desktop and Programs folder, all under a
// temporary folder, run by the worker on a thread of its own as the window runs it: which folder
// it takes in the states that a killed install or removal leaves, and what each step's failure
// leaves. The suite runs as root of a mount namespace of its own, for its read-only fixtures.
namespace {

// Stores one value of a fixture's registry; a fixture that cannot be written fails the test.
void store(const QString& key, const QString& name, const QString& text) {
    const auto stored = RegistrySettings(key).setValue(name, text);
    QVERIFY2(stored, stored ? "" : stored.error().debug().c_str());
}

// The text of a stored value; empty when it or its key is missing.
QString storedValue(const QString& key, const QString& name) {
    auto stored = RegistrySettings(key).value(name);
    return stored ? std::move(stored).value() : QString();
}

const QString kUninstallRoot =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");

struct Machine {
    QTemporaryDir root;
    QString desktop = root.filePath("home/Desktop");
    QString programs = root.filePath("programs");
    QString productPrograms = programs + "/Velmora";
    // Where the uninstaller runs from when it runs from no install folder.
    QString elsewhere = root.filePath("elsewhere");

    Machine() {
        qputenv("VELMORA_REGISTRY_ROOT", root.filePath("registry").toUtf8());
        qputenv("HOME", root.filePath("home").toUtf8());
        qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
        qputenv("VELMORA_COMMON_PROGRAMS", programs.toUtf8());
        QDir().mkpath(desktop);
        QDir().mkpath(programs);
        writeFile(elsewhere + "/uninstall.exe", "uninstaller");
    }

    QStringList links() const {
        QStringList found;
        for (const QString& link : {desktop + "/Velmora.lnk", productPrograms + "/Velmora.lnk",
                                    productPrograms + "/shortcut_uninstall.lnk"}) {
            if (QFileInfo(link).isSymLink() || QFileInfo::exists(link)) {
                found << link;
            }
        }
        return found;
    }

    // The product's files in `folder`, as the installer leaves them.
    void installFiles(const QString& folder) {
        writeFile(folder + "/Velmora.exe", "launcher");
        writeFile(folder + "/uninstall.exe", "uninstaller");
        writeFile(folder + "/webView2/runtime.pak", "pak");
    }

    // The uninstall entry with `values` (none: no entry), beside a second product's entry that
    // must stay; the links to the launcher in `folder`.
    void record(const QList<QPair<QString, QString>>& values, const QString& folder,
                bool programsFolder) {
        store(kUninstallRoot + "OtherGame", "DisplayName", "Other");
        if (!values.isEmpty()) {
            for (const auto& [name, text] : values) {
                store(kUninstallRoot + "Velmora", name, text);
            }
            store(kUninstallRoot + "Velmora\\Extras", "Kept", "no");
        }
        const QString target = folder + "/Velmora.exe";
        QFile::link(target, desktop + "/Velmora.lnk");
        if (programsFolder) {
            QDir().mkpath(productPrograms);
            QFile::link(target, productPrograms + "/Velmora.lnk");
            QFile::link(folder + "/uninstall.exe", productPrograms + "/shortcut_uninstall.lnk");
        }
    }

    // An installed product: its files in `folder` (unless empty) and its whole entry, with
    // "InstallPath" `recordedPath` (left out when null).
    void install(const QString& folder, const QString& recordedPath, bool programsFolder) {
        if (!folder.isEmpty()) {
            installFiles(folder);
        }
        QList<QPair<QString, QString>> values{{"DisplayName", "Velmora"}};
        if (!recordedPath.isNull()) {
            values.append({"InstallPath", recordedPath});
        }
        record(values, folder, programsFolder);
    }

    bool hasEntry() const {
        return !storedValue(kUninstallRoot + "Velmora", "DisplayName").isEmpty();
    }
};

// The values of an uninstall entry for the install folder `folder`: what the installer writes
// before it is cut off at its write number `written` (of eight).
QList<QPair<QString, QString>> entryValues(const QString& folder, int written = 8) {
    const QList<QPair<QString, QString>> all{
        {"DisplayIcon", folder + "/Velmora.exe"},
        {"DisplayName", "Velmora"},
        {"DisplayVersion", "1.0.19"},
        {"UninstallString", folder + "/uninstall.exe"},
        {"InstallPath", folder},
        {"ExeName", "Velmora.exe"},
        {"udid", "device"},
        {"version", "1.0.19"},
    };
    return all.mid(0, written);
}

std::shared_ptr<RemovalFlow> flowFrom(const QString& ownFolder) {
    return std::make_shared<RemovalFlow>(RemovalFlow::Settings{ownFolder, "Velmora"});
}

// Runs the job of the flow of an uninstaller in `ownFolder` once on a worker thread; gives its
// reports and, between them, "event" where a call queued to the worker thread after the report
// 20 ran, and "finished" where it told what it took and what stayed (into `report`).
QStringList runJob(const QString& ownFolder, RemovalReport* report = nullptr) {
    QThread thread;
    // Both live on the worker thread and go once it has finished.
    auto job = std::make_unique<UnInstallJob>(flowFrom(ownFolder));
    auto onWorker = std::make_unique<QObject>();
    QMutex guard;
    QStringList seen;
    const auto note = [&](const QString& what) {
        QMutexLocker lock(&guard);
        seen << what;
    };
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
        job.get(), &UnInstallJob::finished, job.get(),
        [&](const RemovalReport& told) {
            note("finished");
            if (report) {
                *report = told;
            }
        },
        Qt::DirectConnection);
    job->moveToThread(&thread);
    onWorker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, job.get(), [&]() {
        job->DoWork();
        QThread::currentThread()->quit();
    });
    thread.start();
    thread.wait(30000);
    return seen;
}

}  // namespace

class RemovalFlowTest : public QObject {
    Q_OBJECT

private slots:
    // Run from no install folder, the uninstaller removes the recorded one, which must be named
    // as the product's folder; otherwise it tells why nothing was removed and keeps the entry.
    void removalOfTheRecordedFolder_data() {
        QTest::addColumn<QString>("folder");  // relative to the machine's root; empty for none
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<bool>("programsFolder");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("entryRemoved");
        QTest::addColumn<bool>("folderRemoved");
        const QStringList full{"20", "event", "100", "finished"};
        const QStringList refused{"100", "finished"};
        QTest::newRow("product folder") << "games/Velmora"
                                        << "%1/games/Velmora" << true << full << true << true;
        QTest::newRow("letter case ignored") << "games/VELMORA"
                                             << "%1/games/VELMORA" << true << full << true << true;
        QTest::newRow("trailing separator")
            << "games/Velmora"
            << "%1/games/Velmora/" << true << refused << false << false;
        QTest::newRow("a folder that is not ours")
            << "games/MyVelmora"
            << "%1/games/MyVelmora" << true << refused << false << false;
        QTest::newRow("folder gone already") << ""
                                             << "%1/games/Velmora" << true << full << true << false;
        QTest::newRow("no Programs folder") << "games/Velmora"
                                            << "%1/games/Velmora" << false << full << true << true;
        QTest::newRow("empty install path") << "games/Velmora"
                                            << "" << true << refused << false << false;
        QTest::newRow("no install path")
            << "games/Velmora" << QString() << true << refused << false << false;
    }
    void removalOfTheRecordedFolder() {
        QFETCH(QString, folder);
        QFETCH(QString, recorded);
        QFETCH(bool, programsFolder);
        QFETCH(QStringList, reports);
        QFETCH(bool, entryRemoved);
        QFETCH(bool, folderRemoved);
        Machine machine;
        const QString installFolder = folder.isEmpty() ? QString() : machine.root.filePath(folder);
        machine.install(installFolder,
                        recorded.isEmpty() ? recorded : recorded.arg(machine.root.path()),
                        programsFolder);
        const QStringList linksBefore = machine.links();

        RemovalReport report;
        QCOMPARE(runJob(machine.elsewhere, &report), reports);
        QCOMPARE(storedValue(kUninstallRoot + "OtherGame", "DisplayName"), "Other");
        QCOMPARE(!machine.hasEntry(), entryRemoved);
        QCOMPARE(storedValue(kUninstallRoot + "Velmora\\Extras", "Kept").isEmpty(), entryRemoved);
        QCOMPARE(machine.links(), entryRemoved ? QStringList() : linksBefore);
        if (!installFolder.isEmpty()) {
            QCOMPARE(!QFileInfo::exists(installFolder), folderRemoved);
        }
        // The product's folder in the Programs menu is not the worker's to remove.
        QCOMPARE(QFileInfo::exists(machine.productPrograms), programsFolder);
        // Nothing removed is told, never a complete removal.
        const bool removing = reports.first() == "20";
        QCOMPARE(report.nothingRemoved, !removing);
        QCOMPARE(report.complete(), removing);
        QVERIFY(QFileInfo::exists(machine.elsewhere + "/uninstall.exe"));
    }

    // Run from a folder that holds the product, the uninstaller removes that folder whatever the
    // entry records: the states that an install or a removal killed part way leaves, and a
    // second install elsewhere. The entry and the links go with the folder only when the entry
    // names it; a folder that holds no product is left, and told.
    void removalOfItsOwnFolder_data() {
        QTest::addColumn<QStringList>("files");    // below games/
        QTest::addColumn<QString>("runsFrom");     // below games/
        QTest::addColumn<QString>("entryFolder");  // below games/; empty: no entry
        QTest::addColumn<int>("entryValues");      // how many of the eight values it holds
        QTest::addColumn<QString>("removed");      // below games/; empty: nothing removed
        QTest::addColumn<bool>("entryRemoved");
        const QStringList install{"A/Velmora/Velmora.exe", "A/Velmora/uninstall.exe",
                                  "A/Velmora/webView2/runtime.pak"};
        QTest::newRow("the recorded folder") << install << "A/Velmora"
                                             << "A/Velmora" << 8 << "A/Velmora" << true;
        QTest::newRow("recorded with a trailing separator, other case")
            << install << "A/Velmora"
            << "A/VELMORA/" << 8 << "A/Velmora" << true;
        QTest::newRow("no entry: the install cut off at its first write")
            << install << "A/Velmora"
            << "" << 0 << "A/Velmora" << false;
        QTest::newRow("a partial entry: cut off at its fifth write")
            << install << "A/Velmora"
            << "A/Velmora" << 4 << "A/Velmora" << true;
        QTest::newRow("a partial entry naming only the launcher")
            << install << "A/Velmora"
            << "A/Velmora" << 1 << "A/Velmora" << true;
        QTest::newRow("a lone uninstaller: the removal killed on its last page")
            << QStringList{"A/Velmora/uninstall.exe"} << "A/Velmora"
            << "" << 0 << "A/Velmora" << false;
        QTest::newRow("the batch left: killed in its wait")
            << QStringList{"A/Velmora/uninstall.exe", "A/Velmora/uninstallDelay.bat"} << "A/Velmora"
            << "" << 0 << "A/Velmora" << false;
        QTest::newRow("a second install elsewhere recorded")
            << (install + QStringList{"B/Velmora/Velmora.exe", "B/Velmora/uninstall.exe"})
            << "A/Velmora"
            << "B/Velmora" << 8 << "A/Velmora" << false;
        QTest::newRow("a folder that is not named as ours, nothing recorded")
            << QStringList{"A/MyVelmora/Velmora.exe", "A/MyVelmora/uninstall.exe"} << "A/MyVelmora"
            << "" << 0 << "" << false;
        QTest::newRow("a folder that is not named as ours, recorded")
            << QStringList{"A/MyVelmora/Velmora.exe", "A/MyVelmora/uninstall.exe"} << "A/MyVelmora"
            << "A/MyVelmora" << 8 << "" << false;
        QTest::newRow("a partial entry in a folder not named as ours")
            << QStringList{"A/MyVelmora/Velmora.exe", "A/MyVelmora/uninstall.exe"} << "A/MyVelmora"
            << "A/MyVelmora" << 4 << "" << false;
        QTest::newRow("a folder of that name that holds no product")
            << QStringList{"A/Velmora/uninstall.exe", "A/Velmora/letter.txt"} << "A/Velmora"
            << "" << 0 << "" << false;
    }
    void removalOfItsOwnFolder() {
        QFETCH(QStringList, files);
        QFETCH(QString, runsFrom);
        QFETCH(QString, entryFolder);
        QFETCH(int, entryValues);
        QFETCH(QString, removed);
        QFETCH(bool, entryRemoved);
        Machine machine;
        const auto games = [&](const QString& path) {
            return machine.root.filePath("games/" + path);
        };
        for (const QString& file : files) {
            writeFile(games(file), "product");
        }
        const QString recorded = entryFolder.isEmpty() ? QString() : games(entryFolder);
        machine.record(::entryValues(recorded, entryFolder.isEmpty() ? 0 : entryValues),
                       recorded.isEmpty() ? games(runsFrom) : recorded, true);
        const QStringList linksBefore = machine.links();

        RemovalReport report;
        const QStringList seen = runJob(games(runsFrom), &report);
        QCOMPARE(report.folder, removed.isEmpty() ? QString() : games(removed));
        QCOMPARE(report.nothingRemoved, removed.isEmpty());
        QCOMPARE(report.complete(), !removed.isEmpty());
        const QStringList refused{"100", "finished"};
        const QStringList removing{"20", "event", "100", "finished"};
        QCOMPARE(seen, removed.isEmpty() ? refused : removing);
        for (const QString& file : files) {
            QCOMPARE(QFileInfo::exists(games(file)),
                     !file.startsWith(removed + "/") || removed.isEmpty());
        }
        QCOMPARE(machine.hasEntry(), !entryFolder.isEmpty() && !entryRemoved);
        QCOMPARE(machine.links(), entryRemoved ? QStringList() : linksBefore);
        QCOMPARE(storedValue(kUninstallRoot + "OtherGame", "DisplayName"), "Other");
        if (removed.isEmpty()) {
            QCOMPARE(report.left.size(), 1);
            QCOMPARE(report.left.front().path, entryValues >= 5 ? recorded : games(runsFrom));
        }
    }

    // What a step cannot do is told by the path of what stayed. A hive that cannot be read
    // removes nothing; a link that cannot be removed is passed over; a folder that stays keeps
    // the entry, and an entry that cannot be removed stays, both with the uninstaller to run
    // again.
    void stepFailures_data() {
        QTest::addColumn<QString>("blocked");  // made a folder, or mounted read-only
        QTest::addColumn<QString>("left");     // the path told; %1 = the machine's root
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("nothingRemoved");
        QTest::addColumn<bool>("entryRemoved");
        QTest::addColumn<bool>("folderRemoved");
        const QStringList full{"20", "event", "100", "finished"};
        QTest::newRow("read the entry: a hive that is a folder")
            << "registry/HKEY_LOCAL_MACHINE.ini"
            << "%1/registry/HKEY_LOCAL_MACHINE.ini"
            << "the registry could not be read: " << QStringList{"100", "finished"} << true << false
            << false;
        QTest::newRow("remove the links: a read-only desktop")
            << "read-only:home/Desktop"
            << "%1/home/Desktop/Velmora.lnk"
            << "the file system is read-only" << full << false << true << true;
        QTest::newRow("remove the folder: a read-only part")
            << "read-only:games/Velmora/webView2"
            << "%1/games/Velmora/webView2"
            << "a file system is mounted here" << full << false << false << false;
        QTest::newRow("remove the entry: a lock that is a folder")
            << "registry/HKEY_LOCAL_MACHINE.ini.lock"
            << "%1/registry/HKEY_LOCAL_MACHINE.ini"
            << "the uninstall entry could not be removed: " << full << false << false << true;
    }
    void stepFailures() {
        QFETCH(QString, blocked);
        QFETCH(QString, left);
        QFETCH(QString, reason);
        QFETCH(QStringList, reports);
        QFETCH(bool, nothingRemoved);
        QFETCH(bool, entryRemoved);
        QFETCH(bool, folderRemoved);
        Machine machine;
        const QString folder = machine.root.filePath("games/Velmora");
        machine.install(folder, folder, true);
        const QString readOnly = blocked.section(':', 1);
        QString mounted;
        if (readOnly.isEmpty()) {
            QFile::remove(machine.root.filePath(blocked));
            QVERIFY(QDir().mkpath(machine.root.filePath(blocked)));
        } else {
            mounted = machine.root.filePath(readOnly).toUtf8();
            if (::mount(qPrintable(mounted), qPrintable(mounted), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, qPrintable(mounted), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                        nullptr) != 0) {
                QSKIP(
                    "no bind mount can be made here (needs a mount namespace of the suite's own)");
            }
        }

        RemovalReport report;
        const QStringList seen = runJob(machine.elsewhere, &report);
        if (!mounted.isEmpty()) {
            ::umount2(qPrintable(mounted), MNT_DETACH);
        }
        QCOMPARE(seen, reports);
        QCOMPARE(report.left.size(), 1);
        QCOMPARE(report.left.front().path, left.arg(machine.root.path()));
        QVERIFY2(report.left.front().reason.startsWith(reason),
                 qPrintable(report.left.front().reason));
        QCOMPARE(report.nothingRemoved, nothingRemoved);
        QCOMPARE(report.runAgain, !entryRemoved);
        // (A hive that is a folder holds no entry to look at.)
        QVERIFY(nothingRemoved || !machine.hasEntry() == entryRemoved);
        QCOMPARE(QFileInfo::exists(folder), !folderRemoved);
        // The links go with the removal, but for one that cannot.
        QCOMPARE(machine.links().size(), nothingRemoved ? 3 : readOnly == "home/Desktop" ? 1 : 0);
    }

    // The window takes the flow's steps up to the launcher's end at the confirmation: a running
    // launcher (or game, of the same name) ends only when a folder is to go, before anything
    // is removed.
    void theLauncherEndsOnlyWhenAFolderIsToGo_data() {
        QTest::addColumn<QString>("recorded");  // empty: no entry
        QTest::addColumn<bool>("ends");
        QTest::newRow("a folder to remove") << "games/Velmora" << true;
        QTest::newRow("nothing to remove") << "" << false;
    }
    void theLauncherEndsOnlyWhenAFolderIsToGo() {
        QFETCH(QString, recorded);
        QFETCH(bool, ends);
        Machine machine;
        const QString folder = machine.root.filePath("games/Velmora");
        machine.install(folder, recorded.isEmpty() ? QString() : machine.root.filePath(recorded),
                        true);
        QFile::remove(folder + "/Velmora.exe");
        QVERIFY(QFile::copy("/bin/sleep", folder + "/Velmora.exe"));
        QProcess launcher;
        launcher.start(folder + "/Velmora.exe", {"60"});
        QVERIFY(launcher.waitForStarted());

        const auto flow = flowFrom(machine.elsewhere);
        flow->runUntil(RemovalFlow::Step::RemoveLinks);
        QCOMPARE(flow->step(), ends ? RemovalFlow::Step::RemoveLinks : RemovalFlow::Step::Report);
        QCOMPARE(launcher.waitForFinished(ends ? 10000 : 500), ends);
        QVERIFY(QFileInfo::exists(folder + "/webView2/runtime.pak"));
        QCOMPARE(machine.links().size(), 3);

        flow->runUntil(RemovalFlow::Step::Done);
        QCOMPARE(flow->step(), RemovalFlow::Step::Done);
        QCOMPARE(!QFileInfo::exists(folder), ends);
        QCOMPARE(flow->report().complete(), ends);
        launcher.kill();
        launcher.waitForFinished();
    }

    // A link at the Programs menu's product folder leads to another program's links.
    void aLinkedProgramsFolderIsNotEntered() {
        Machine machine;
        const QString folder = machine.root.filePath("games/Velmora");
        machine.install(folder, folder, false);
        const QString other = machine.root.filePath("other-program");
        writeFile(other + "/Velmora.lnk", "theirs");
        writeFile(other + "/shortcut_uninstall.lnk", "theirs too");
        QVERIFY(QFile::link(other, machine.productPrograms));

        RemovalReport report;
        runJob(machine.elsewhere, &report);
        QVERIFY(report.complete());
        QCOMPARE(readFile(other + "/Velmora.lnk"), QByteArray("theirs"));
        QCOMPARE(readFile(other + "/shortcut_uninstall.lnk"), QByteArray("theirs too"));
        QVERIFY(!QFileInfo::exists(folder));
    }
};

QTEST_GUILESS_MAIN(RemovalFlowTest)
#include "removal_flow_test.moc"
