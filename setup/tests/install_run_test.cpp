// The install flow without its window: a real 7-Zip extracts a small payload into temporary
// folders on a machine of temporary folders (registry, home, desktop, Programs, temporary
// folder). Each step's failure, each killed run's leftovers followed by the next run, and the
// question about an earlier install folder.
#include "install_run.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <optional>
#include <utility>

#include "common/product_registration.hpp"
#include "common/registry_settings.hpp"
#include "install_records.hpp"
#include "installer_test_files.hpp"

using namespace velmora::installer;
using State = InstallRun::State;
using Values = RegistrySettings::Values;

// Changes the machine before the run, or while it runs, on entering a state.
using Fault = std::function<void(const QString& root)>;
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(SetupErrorKind)

namespace {

const QString kEntry = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    "Velmora");

// The file systems a fault mounted, unmounted again once the run has ended. The suite runs as
// the root of namespaces of its own, where it may mount.
QStringList mounted;

void mountEmpty(const QString& folder) {
    QCOMPARE(QProcess::execute("mount", {"-t", "tmpfs", "tmpfs", folder}), 0);
    mounted << folder;
}

void unmountAll() {
    for (const QString& folder : std::exchange(mounted, {})) {
        QProcess::execute("umount", {folder});
    }
}

// The payload files: the launcher's data is random, so that it stays large once deflated.
const QStringList kPayload = {"Velmora.exe", "uninstall.exe", "webView2/QtWebEngineProcess",
                              "webView2/locales/en-US.pak"};

QByteArray payloadContent(const QString& name) {
    if (name != "Velmora.exe") {
        return "new " + name.toUtf8();
    }
    QByteArray data(256 * 1024, '\0');
    QRandomGenerator generator(7);
    for (char& byte : data) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return data;
}

}  // namespace

class InstallRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void installsIntoANewFolderAndReportsTheFinishOnceRegistered();
    void eachStepsFailureStopsTheRunWithItsReason_data();
    void eachStepsFailureStopsTheRunWithItsReason();
    void theNextRunFinishesWhatAKilledRunLeft_data();
    void theNextRunFinishesWhatAKilledRunLeft();
    void anotherInstallFolderOfTheEntryIsAskedAbout();
    void theEntrysOwnFolderOrOneThatIsGoneIsNotAskedAbout_data();
    void theEntrysOwnFolderOrOneThatIsGoneIsNotAskedAbout();

private:
    QString path(const QString& sub) const { return root->filePath(sub); }
    QString target() const { return path("programs-folder/Velmora"); }
    // The uninstall entry that an install into `folder` writes, in its order.
    Values entryFor(const QString& folder) const {
        return uninstallEntryValues(folder, device, '/');
    }
    // Makes a payload archive with the real 7-Zip from `files` (of kPayload), its name.
    QString makePayload(const QString& name, const QStringList& files);
    InstallSources sources(const QString& payload);
    // Runs an install into `folder` until it stops, finishes or asks; `fault` runs on entering
    // `faultAt`; answers the question about another folder with `answer`, when given.
    State install(const QString& folder, const QString& payload = QString(),
                  State faultAt = State::Ready, const Fault& fault = {},
                  std::optional<bool> answer = std::nullopt);
    // The install folder holds the payload's new files and nothing of a run; the entry is whole.
    void checkCleanInstall(const QString& folder, const QStringList& beside = {});

    std::optional<QTemporaryDir> payloads;  // for the whole suite
    QString goodPayload;
    QString machinesFolder;             // where each test's machine is made
    std::optional<QTemporaryDir> root;  // the machine, fresh for each test
    QString device;                     // the device identifier the entry records
    std::optional<InstallRun> run;
    QList<State> states;
    QStringList events;
};

QString InstallRunTest::makePayload(const QString& name, const QStringList& files) {
    QTemporaryDir source;
    for (const QString& file : files) {
        writeFile(source.filePath(file), payloadContent(file));
    }
    QString archive = payloads->filePath(name);
    QProcess zip;
    zip.setWorkingDirectory(source.path());
    zip.start(VELMORA_SEVEN_ZIP, {"a", "-tzip", archive, "."});
    zip.closeWriteChannel();
    if (!zip.waitForFinished(60000) || zip.exitCode() != 0) {
        qWarning() << "7-Zip could not make" << name << zip.readAll();
    }
    return archive;
}

void InstallRunTest::initTestCase() {
    machinesFolder = QDir::tempPath();
    payloads.emplace();
    QVERIFY(payloads->isValid());
    goodPayload = makePayload("app.zip", kPayload);
}

void InstallRunTest::init() {
    // In the temporary folder the suite started with: each test points TMPDIR into its own
    // machine, which goes with it.
    root.emplace(machinesFolder + "/install_run_test-XXXXXX");
    QVERIFY(root->isValid());
    for (const char* folder : {"registry", "home/Desktop", "programs", "tmp"}) {
        QVERIFY(QDir().mkpath(path(folder)));
    }
    qputenv("VELMORA_REGISTRY_ROOT", path("registry").toUtf8());
    qputenv("HOME", path("home").toUtf8());
    qputenv("XDG_CONFIG_HOME", path("home/.config").toUtf8());
    qputenv("XDG_DATA_HOME", path("home/.local/share").toUtf8());
    qputenv("VELMORA_COMMON_PROGRAMS", path("programs").toUtf8());
    qputenv("TMPDIR", path("tmp").toUtf8());
    device = deviceId();
    states.clear();
    events.clear();
}

void InstallRunTest::cleanup() {
    unmountAll();
    run.reset();
    root.reset();
}

InstallSources InstallRunTest::sources(const QString& payload) {
    return {":/tool/", payload.isEmpty() ? goodPayload : payload,
            [this](const QString& id, const QString& content) { events << id + " " + content; }};
}

State InstallRunTest::install(const QString& folder, const QString& payload, State faultAt,
                              const Fault& fault, std::optional<bool> answer) {
    run.emplace(sources(payload));
    if (fault && faultAt == State::Ready) {
        fault(root->path());
    }
    QObject::connect(&*run, &InstallRun::stateChanged, [this, faultAt, fault](State state) {
        states << state;
        if (fault && state == faultAt) {
            fault(root->path());
        }
    });
    QObject::connect(&*run, &InstallRun::progress,
                     [this](int value) { run->reportProgress(value); });
    run->start(folder);
    if (answer && run->state() == State::Confirming) {
        run->confirm(*answer);
    }
    return run->state();
}

void InstallRunTest::checkCleanInstall(const QString& folder, const QStringList& beside) {
    QStringList expected = QStringList{"Velmora.exe", "uninstall.exe", "webView2"} + beside;
    expected.sort();
    QCOMPARE(entries(folder), expected);
    for (const QString& file : kPayload) {
        QCOMPARE(readFile(folder + "/" + file), payloadContent(file));
    }
    QCOMPARE(RegistrySettings(kEntry).values().value(), entryFor(folder));
    QCOMPARE(events.filter("16-004"), QStringList{"16-004 download_completed_1.0.19"});
    // The tools copied out went with the run.
    QCOMPARE(entries(path("tmp")), QStringList());
}

void InstallRunTest::installsIntoANewFolderAndReportsTheFinishOnceRegistered() {
    QCOMPARE(install(target()), State::Finished);
    checkCleanInstall(target());
    QCOMPARE(QFileInfo(path("home/Desktop/Velmora.lnk")).symLinkTarget(),
             target() + "/Velmora.exe");
    // The bar's 20..100 reach the service; the finish comes last, after the registration.
    QVERIFY(events.contains("16-003 install_progress_100%"));
    QCOMPARE(events.last(), "16-004 download_completed_1.0.19");
    QCOMPARE(states.mid(states.indexOf(State::Registering)),
             (QList<State>{State::Registering, State::Reporting, State::Finished}));
}

void InstallRunTest::eachStepsFailureStopsTheRunWithItsReason_data() {
    QTest::addColumn<QStringList>("earlier");  // an earlier install in the folder, if any
    QTest::addColumn<QString>("payload");
    QTest::addColumn<State>("faultAt");  // Ready: before the run
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<State>("failedIn");
    QTest::addColumn<SetupErrorKind>("kind");
    const QStringList fresh;
    const QStringList installed = {"Velmora.exe=old launcher", "uninstall.exe=old uninstaller",
                                   "webView2/QtWebEngineProcess=old helper", "saves/1=game"};
    const auto replaceByFile = [](const char* sub) {
        return [sub](const QString& root) {
            QDir(root + "/" + sub).removeRecursively();
            writeFile(root + "/" + sub, "a file in its place");
        };
    };
    QTest::newRow("a registry that cannot be written")
        << fresh << QString() << State::Ready << Fault(replaceByFile("registry"))
        << State::CheckingRegistry << SetupErrorKind::RegistryNotWritable;
    QTest::newRow("a temporary folder that cannot be made")
        << installed << QString() << State::Ready << Fault(replaceByFile("tmp"))
        << State::CopyingTools << SetupErrorKind::TemporaryFiles;
    QTest::newRow("a payload that cannot be copied out")
        << fresh << "missing.zip" << State::Ready << Fault() << State::CopyingTools
        << SetupErrorKind::TemporaryFiles;
    QTest::newRow("a payload that 7-Zip cannot list")
        << installed << "not-an-archive" << State::Ready << Fault() << State::Listing
        << SetupErrorKind::Extraction;
    QTest::newRow("a folder holding other files")
        << QStringList{"notes.txt=mine"} << QString() << State::Ready << Fault()
        << State::CheckingFolder << SetupErrorKind::NotEmpty;
    QTest::newRow("a damaged payload") << installed << "damaged.zip" << State::Ready << Fault()
                                       << State::Extracting << SetupErrorKind::Extraction;
    QTest::newRow("a folder swapped for a link during the extraction")
        << installed << QString() << State::Extracting << Fault([](const QString& root) {
               QDir().rename(root + "/programs-folder", root + "/moved");
               QDir().mkpath(root + "/outside/Velmora");
               QFile::link(root + "/outside", root + "/programs-folder");
           })
        << State::MovingIntoPlace << SetupErrorKind::Link;
    // A mount at an old entry cannot be moved aside: the moves done before it go back.
    QTest::newRow("an old entry that cannot be moved aside")
        << installed << QString() << State::MovingIntoPlace << Fault([](const QString& root) {
               mountEmpty(root + "/programs-folder/Velmora/webView2");
           })
        << State::MovingIntoPlace << SetupErrorKind::Extraction;
    QTest::newRow("a payload without the launcher")
        << fresh << "no-launcher.zip" << State::Ready << Fault() << State::Registering
        << SetupErrorKind::Extraction;
    QTest::newRow("a registry that stops taking writes during the extraction")
        << installed << QString() << State::Extracting << Fault(replaceByFile("registry"))
        << State::Registering << SetupErrorKind::Registration;
}

void InstallRunTest::eachStepsFailureStopsTheRunWithItsReason() {
    QFETCH(QStringList, earlier);
    QFETCH(QString, payload);
    QFETCH(State, faultAt);
    QFETCH(Fault, fault);
    QFETCH(State, failedIn);
    QFETCH(SetupErrorKind, kind);
    if (payload == "damaged.zip") {
        QByteArray archive = readFile(goodPayload);
        const int header = archive.indexOf("PK\x03\x04");
        for (int i = 200; i < 4296; ++i) {
            archive[header + i] = static_cast<char>(archive[header + i] ^ 0x5a);
        }
        writeFile(payloads->filePath(payload), archive);
    } else if (payload == "not-an-archive") {
        writeFile(payloads->filePath(payload), "PK\x03\x04 not an archive");
    } else if (payload == "no-launcher.zip") {
        makePayload(payload, kPayload.mid(1));
    }
    if (!earlier.isEmpty()) {
        layOut(target(), earlier);
    }
    const QStringList before = snapshot(target());
    const QString source = payload.isEmpty() ? QString() : payloads->filePath(payload);
    const State ended = install(target(), source, faultAt, fault);
    unmountAll();
    QCOMPARE(ended, State::Stopped);
    QCOMPARE(states.at(states.size() - 2), failedIn);
    QCOMPARE(run->error()->kind(), kind);
    QVERIFY(events.filter("16-004").isEmpty());
    const auto recorded = RegistrySettings(kEntry).value("InstallPath");
    QVERIFY(!recorded || recorded->isEmpty());
    QCOMPARE(run->earlierKept(), !earlier.isEmpty() && failedIn > State::CheckingFolder);
    // An earlier install stays as it was until the new files are all in place; a staging folder
    // that could not be removed is the next run's to clear.
    if (failedIn != State::Registering && kind != SetupErrorKind::Link) {
        QCOMPARE(snapshot(target()).filter(QRegularExpression("^(?!\\.install-)")), before);
    }
    if (kind == SetupErrorKind::Link) {
        QCOMPARE(snapshot(path("outside")), QStringList{"Velmora:"});
    }
}

void InstallRunTest::theNextRunFinishesWhatAKilledRunLeft_data() {
    QTest::addColumn<QStringList>("left");    // the install folder as the kill left it
    QTest::addColumn<int>("entry");           // the first values of the entry the kill left
    QTest::addColumn<QStringList>("beside");  // files of the user's that stay
    const int none = 0;
    const int half = 4;
    const int whole = 8;
    const QStringList installed = {"Velmora.exe=old launcher", "uninstall.exe=old uninstaller",
                                   "webView2/QtWebEngineProcess=old helper"};
    QTest::newRow("killed at the first hive write: every file in place, no entry")
        << QStringList{"Velmora.exe=new", "uninstall.exe=new", "webView2/QtWebEngineProcess=new"}
        << none << QStringList();
    QTest::newRow("an entry of four values that an older installer left")
        << installed << half << QStringList();
    QTest::newRow("killed while 7-Zip ran into a new folder")
        << QStringList{".install-Ab12cd/Velmora.exe=part", ".install-Ab12cd/webView2/"} << none
        << QStringList();
    QTest::newRow("killed while 7-Zip ran over an earlier install")
        << installed + QStringList{"game/data.pak=game", ".install-Ab12cd/Velmora.exe=part"}
        << whole << QStringList{"game"};
    QTest::newRow("killed at the second move into a new folder")
        << QStringList{".install-Ab12cd/Velmora.exe=new", ".install-Ab12cd/webView2/x=new",
                       ".previous-Xy34zw/", "uninstall.exe=new"}
        << none << QStringList();
    QTest::newRow("an upgrade killed between moving the launcher aside and moving it in")
        << QStringList{"uninstall.exe=new",
                       "webView2/QtWebEngineProcess=old helper",
                       "game/data.pak=game",
                       ".previous-Xy34zw/uninstall.exe=old uninstaller",
                       ".previous-Xy34zw/Velmora.exe=old launcher",
                       ".install-Ab12cd/Velmora.exe=new launcher",
                       ".install-Ab12cd/webView2/x=new"}
        << none << QStringList{"game"};
    QTest::newRow("killed while the replaced files were removed")
        << QStringList{"Velmora.exe=new", "uninstall.exe=new", "webView2/QtWebEngineProcess=new",
                       ".previous-Xy34zw/webView2/locales/"}
        << whole << QStringList();
    QTest::newRow("a removal killed before its batch ran")
        << QStringList{"uninstall.exe=old uninstaller", "uninstallDelay.bat=batch"} << none
        << QStringList();
    QTest::newRow("a removal killed after it removed the entry")
        << QStringList{"uninstall.exe=old uninstaller"} << none << QStringList();
}

void InstallRunTest::theNextRunFinishesWhatAKilledRunLeft() {
    QFETCH(QStringList, left);
    QFETCH(int, entry);
    QFETCH(QStringList, beside);
    layOut(target(), left);
    if (entry > 0) {
        QVERIFY(RegistrySettings(kEntry).setValues(entryFor(target()).mid(0, entry)));
    }
    QCOMPARE(install(target()), State::Finished);
    checkCleanInstall(target(), beside);
    QVERIFY(run->earlierKept());
}

void InstallRunTest::anotherInstallFolderOfTheEntryIsAskedAbout() {
    // An install in A, with its launcher running and the game it downloaded.
    const QString earlier = path("games/Velmora");
    QCOMPARE(install(earlier), State::Finished);
    writeFile(earlier + "/game/data.pak", "game");
    QProcess launcher;
    QFile::remove(earlier + "/Velmora.exe");
    QVERIFY(QFile::copy("/bin/sleep", earlier + "/Velmora.exe"));
    launcher.start(earlier + "/Velmora.exe", {"600"});
    QVERIFY(launcher.waitForStarted());
    const QStringList before = snapshot(root->path());

    // Declined: everything stays as it was, the launcher runs on.
    QCOMPARE(install(target(), QString(), State::Ready, {}, false), State::Ready);
    QVERIFY(states.contains(State::Confirming));
    QCOMPARE(run->earlierFolder(), earlier);
    QCOMPARE(snapshot(root->path()), before);
    QCOMPARE(launcher.state(), QProcess::Running);

    // Confirmed: B is installed and named by the entry; A keeps its files and its uninstaller.
    events.clear();
    QCOMPARE(install(target(), QString(), State::Ready, {}, true), State::Finished);
    checkCleanInstall(target());
    QCOMPARE(entries(earlier), (QStringList{"Velmora.exe", "game", "uninstall.exe", "webView2"}));
    QCOMPARE(readFile(earlier + "/uninstall.exe"), payloadContent("uninstall.exe"));
    QVERIFY(launcher.state() == QProcess::NotRunning || launcher.waitForFinished(10000));
    QCOMPARE(launcher.exitStatus(), QProcess::CrashExit);
}

void InstallRunTest::theEntrysOwnFolderOrOneThatIsGoneIsNotAskedAbout_data() {
    QTest::addColumn<QString>("recorded");
    QTest::newRow("the target itself, written otherwise") << "programs-folder//Velmora/";
    QTest::newRow("a folder that is gone") << "games/Velmora";
    QTest::newRow("a file, no folder") << "notes.txt";
}

void InstallRunTest::theEntrysOwnFolderOrOneThatIsGoneIsNotAskedAbout() {
    QFETCH(QString, recorded);
    writeFile(path("notes.txt"), "a file");
    QVERIFY(RegistrySettings(kEntry).setValue("InstallPath", path(recorded)));
    QCOMPARE(install(target()), State::Finished);
    QVERIFY(!states.contains(State::Confirming));
}

QTEST_GUILESS_MAIN(InstallRunTest)
#include "install_run_test.moc"
