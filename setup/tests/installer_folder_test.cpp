// The checks an install folder passes before anything is extracted into it, and the staging
// folder that keeps an earlier install whole until the new files are all there, both through
// the descriptor of the folder that was checked.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "install_folder.hpp"
#include "installer_test_files.hpp"

using namespace velmora::installer;

// Drives InstallFolder::open through a table of target folders and expects either success or a
// SetupResult error of one SetupErrorKind, with the temporary tree unchanged after any refusal. It
// also lays out, with layOut, what killed installs and removals leave behind. It expects open to
// accept such leftovers as an earlier install without touching them, and clearLeftovers to then
// restore the launcher and remove the rest. Staging goes through StagingFolder::make, whose result
// is checked before use, and moveIntoPlace answers true on success. Each test gets a fresh root
// from init and loses it in cleanup.
Q_DECLARE_METATYPE(std::optional<SetupErrorKind>)

namespace {

// The payload's names, with webView2 the one the staging tests write as a folder.
const QStringList kPayloadNames = {"Velmora.exe", "webView2", "uninstall.exe"};
// The launcher and uninstaller whose presence marks an earlier install.
const QStringList kProductFiles = {"Velmora.exe", "uninstall.exe"};
// The needed bytes; free space of exactly this passes, and one byte less is refused.
constexpr qint64 kTotal = 27385701;

TargetCheck checkFor(qint64 free, const QString& recorded = QString()) {
    // The third list names uninstallDelay.bat. As a plain file beside uninstall.exe it counts as
    // part of an earlier install's leftovers; as a folder or a link it is refused.
    return {kPayloadNames, kProductFiles, {"uninstallDelay.bat"}, recorded, kTotal, free};
}

// The kind of a refusal; none when the folder is taken.
std::optional<SetupErrorKind> refusalOf(const SetupResult<>& result) {
    // Success maps to none and failure to its kind, so each table row is settled by one QCOMPARE
    // against an optional kind.
    return result ? std::nullopt : std::optional(result.error().kind());
}

}  // namespace

class InstallerFolderTest : public QObject {
    Q_OBJECT

private slots:
    // Builds the same tree as the other suite, except that half/Velmora now holds data.pak beside
    // its launcher.
    void init() {
        root.emplace();
        QVERIFY(root->isValid());
        outside = root->filePath("outside");
        QVERIFY(QDir().mkpath(outside));
        // An earlier install with the user's own link beside the payload.
        installed = root->filePath("games/Velmora");
        writeFile(installed + "/Velmora.exe", "old launcher");
        writeFile(installed + "/uninstall.exe", "old uninstaller");
        QVERIFY(QFile::link(outside, installed + "/saves"));
        // A user's own folder named like the product, and another product's folder holding a
        // folder of that name with its settings.
        writeFile(root->filePath("home/velmora/screenshots/1.png"), "picture");
        writeFile(root->filePath("home/velmora/mods.txt"), "mods");
        writeFile(root->filePath("Other Game/Velmora/settings.ini"), "theirs");
        // A launcher and another file but no uninstaller: refused unless the uninstall entry names
        // this folder.
        writeFile(root->filePath("half/Velmora/Velmora.exe"), "a launcher");
        writeFile(root->filePath("half/Velmora/data.pak"), "beside other files");
        QVERIFY(QDir().mkpath(root->filePath("empty/Velmora")));
    }
    void cleanup() { root.reset(); }

    void refusesBeforeAnythingIsWritten_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("linkAt");    // a link to the outside folder planted here first
        QTest::addColumn<QString>("recorded");  // the uninstall entry's folder
        QTest::addColumn<qint64>("free");
        QTest::addColumn<std::optional<SetupErrorKind>>("refusal");
        const std::optional<SetupErrorKind> none;
        const auto refused = [](SetupErrorKind kind) { return std::optional(kind); };
        QTest::newRow("earlier install, room enough") << "games/Velmora"
                                                      << ""
                                                      << "" << kTotal << none;
        QTest::newRow("new folder below new folders") << "new/a/Velmora"
                                                      << ""
                                                      << "" << kTotal << none;
        QTest::newRow("an empty folder") << "empty/Velmora"
                                         << ""
                                         << "" << kTotal << none;
        QTest::newRow("the user's velmora folder")
            << "home/velmora"
            << ""
            << "" << kTotal << refused(SetupErrorKind::NotEmpty);
        QTest::newRow("another product's Velmora folder")
            << "Other Game/Velmora"
            << ""
            << "" << kTotal << refused(SetupErrorKind::NotEmpty);
        QTest::newRow("a launcher and other files without the uninstaller")
            << "half/Velmora"
            << ""
            << "" << kTotal << refused(SetupErrorKind::NotEmpty);
        // The entry's doubled and trailing slashes still match half/Velmora, so the recorded
        // folder overrides its foreign contents.
        QTest::newRow("the folder the uninstall entry names")
            << "half/Velmora"
            << ""
            << "@half//Velmora/" << kTotal << none;
        QTest::newRow("another folder than the entry names")
            << "home/velmora"
            << ""
            << "@half/Velmora" << kTotal << refused(SetupErrorKind::NotEmpty);
        QTest::newRow("relative") << "@games"
                                  << ""
                                  << "" << kTotal << refused(SetupErrorKind::NotAbsolute);
        QTest::newRow("home shorthand") << "@~/x"
                                        << ""
                                        << "" << kTotal << refused(SetupErrorKind::NotAbsolute);
        // Zero free space still yields NotAbsolute, so the path is judged before the space.
        QTest::newRow("relative comes first")
            << "@games"
            << ""
            << "" << qint64(0) << refused(SetupErrorKind::NotAbsolute);
        QTest::newRow("the folder is a link") << "linked/Velmora"
                                              << "linked/Velmora"
                                              << "" << kTotal << refused(SetupErrorKind::Link);
        QTest::newRow("webView2 inside is a link") << "games/Velmora"
                                                   << "games/Velmora/webView2"
                                                   << "" << kTotal << refused(SetupErrorKind::Link);
        QTest::newRow("the launcher inside is a link")
            << "games/Velmora"
            << "games/Velmora/Velmora.exe"
            << "" << kTotal << refused(SetupErrorKind::Link);
        // A link is reported although home/velmora would also be NotEmpty, so links are judged
        // first.
        QTest::newRow("links come before a foreign folder")
            << "home/velmora"
            << "home/velmora/webView2"
            << "" << kTotal << refused(SetupErrorKind::Link);
        QTest::newRow("one byte short")
            << "games/Velmora"
            << ""
            << "" << kTotal - 1 << refused(SetupErrorKind::NotEnoughSpace);
        // Unknown free space, given as -1, is refused like too little.
        QTest::newRow("free space unknown")
            << "new/Velmora"
            << ""
            << "" << qint64(-1) << refused(SetupErrorKind::NotEnoughSpace);
        // The snapshot comparison shows that no parent was created while failing to build a path
        // through a file.
        QTest::newRow("below a file") << "home/velmora/mods.txt/Velmora"
                                      << ""
                                      << "" << kTotal << refused(SetupErrorKind::NotWritable);
    }
    void refusesBeforeAnythingIsWritten() {
        QFETCH(QString, folder);
        QFETCH(QString, linkAt);
        QFETCH(QString, recorded);
        QFETCH(qint64, free);
        QFETCH(std::optional<SetupErrorKind>, refusal);
        // The remove clears an existing Velmora.exe before the link takes its name.
        if (!linkAt.isEmpty()) {
            const QString link = root->filePath(linkAt);
            QDir().mkpath(QFileInfo(link).path());
            QFile::remove(link);
            QVERIFY(QFile::link(outside, link));
        }
        // A folder starting with @ is passed as typed; a recorded folder starting with @ is
        // instead joined to the root.
        const auto path = [this](const QString& text) {
            return text.startsWith('@') ? text.mid(1) : root->filePath(text);
        };
        const QString target = path(folder);
        const QString entry = recorded.startsWith('@') ? root->filePath(recorded.mid(1)) : recorded;
        // Taken before open, so a refusal can be shown to change nothing under the root.
        const QStringList before = snapshot(root->path());
        InstallFolder install;
        QCOMPARE(refusalOf(install.open(target, checkFor(free, entry))), refusal);
        // No outcome may write through a link into the outside folder.
        QCOMPARE(entries(outside), QStringList());
        if (refusal) {
            QCOMPARE(snapshot(root->path()), before);
        } else {
            // Success creates the target, including new/a/Velmora and its parents.
            QVERIFY(QFileInfo(target).isDir());
        }
    }

    void tellsAnEarlierInstallFromAnEmptyFolder() {
        InstallFolder earlier;
        // This folder holds launcher and uninstaller, so it counts as an earlier install; the
        // empty folder below does not, even when the entry names it.
        QVERIFY(earlier.open(installed, checkFor(kTotal)));
        QVERIFY(earlier.heldEarlierInstall());
        InstallFolder empty;
        QVERIFY(empty.open(root->filePath("empty/Velmora"),
                           checkFor(kTotal, root->filePath("empty/Velmora"))));
        QVERIFY(!empty.heldEarlierInstall());
    }

    // What a killed install or removal leaves, and what only looks like it.
    void leftoversOfTheProductsOwnProgramsAreAnEarlierInstall_data() {
        // Layouts follow layOut: a trailing slash makes a folder, a trailing @ makes a link to
        // outside, and =text gives a file its content.
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<std::optional<SetupErrorKind>>("refusal");
        const std::optional<SetupErrorKind> taken;
        const auto refused = [](SetupErrorKind kind) { return std::optional(kind); };
        // A run killed while extracting leaves only its staging folder, and that alone is
        // accepted.
        QTest::newRow("killed while 7-Zip ran")
            << QStringList{".install-Ab12cd/Velmora.exe", ".install-Ab12cd/webView2/a.pak"}
            << taken;
        // An empty .previous- folder beside staging and the uninstaller is accepted too.
        QTest::newRow("killed at the second move")
            << QStringList{".install-Ab12cd/Velmora.exe", ".install-Ab12cd/webView2/a.pak",
                           ".previous-Xy34zw/", "uninstall.exe"}
            << taken;
        // A lone uninstall.exe counts as an earlier install, unlike the lone launcher of the other
        // suite.
        QTest::newRow("a lone uninstaller of a killed removal")
            << QStringList{"uninstall.exe"} << taken;
        QTest::newRow("with its batch")
            << QStringList{"uninstall.exe", "uninstallDelay.bat"} << taken;
        // uninstall.exe is present, so the user's game folder among the leftovers does not refuse
        // the folder. Compare notes.txt below, which is refused beside a staging folder with no
        // uninstaller.
        QTest::newRow("an upgrade killed between its moves, beside the game")
            << QStringList{"uninstall.exe", "webView2/a.pak", "game/data.pak",
                           ".previous-Xy34zw/Velmora.exe", ".install-Ab12cd/webView2/a.pak"}
            << taken;
        QTest::newRow("the user's file beside a staging folder")
            << QStringList{".install-Ab12cd/Velmora.exe", "notes.txt"}
            << refused(SetupErrorKind::NotEmpty);
        // The suffix has five characters where the accepted staging names have six, so the folder
        // counts as foreign.
        QTest::newRow("a name that only looks like a staging folder")
            << QStringList{".install-Ab12c/"} << refused(SetupErrorKind::NotEmpty);
        // The staging name on a plain file is refused as foreign contents.
        QTest::newRow("a staging name that is a file")
            << QStringList{".install-Ab12cd"} << refused(SetupErrorKind::NotEmpty);
        QTest::newRow("a batch that is a folder")
            << QStringList{"uninstallDelay.bat/"} << refused(SetupErrorKind::NotEmpty);
        // A leftover name that is a link is refused as Link, even beside uninstall.exe.
        QTest::newRow("a staging folder that is a link")
            << QStringList{".install-Ab12cd@", "uninstall.exe"} << refused(SetupErrorKind::Link);
        QTest::newRow("a previous folder that is a link")
            << QStringList{".previous-Xy34zw@"} << refused(SetupErrorKind::Link);
        QTest::newRow("a batch that is a link")
            << QStringList{"uninstall.exe", "uninstallDelay.bat@"} << refused(SetupErrorKind::Link);
    }
    void leftoversOfTheProductsOwnProgramsAreAnEarlierInstall() {
        QFETCH(QStringList, layout);
        QFETCH(std::optional<SetupErrorKind>, refusal);
        const QString folder = root->filePath("left/Velmora");
        // Link entries in the layout point at outside.
        layOut(folder, layout, outside);
        const QStringList before = snapshot(root->path());
        InstallFolder install;
        QCOMPARE(refusalOf(install.open(folder, checkFor(kTotal))), refusal);
        // A taken layout always reads as an earlier install; a refused one never does.
        QCOMPARE(install.heldEarlierInstall(), !refusal);
        // open neither removes nor follows any leftover; the whole tree is as before.
        QCOMPARE(snapshot(root->path()), before);
    }

    // An upgrade killed between moving the old launcher aside and moving the new one in: the
    // previous folder holds the only launcher, the staging folder the new files of a run that
    // is gone, the batch of a killed removal is still there. The next install puts the launcher
    // back before anything goes, and never follows a link out of the leftovers.
    void aKilledUpgradeIsFinishedWithTheFilesItMovedAside() {
        const QString folder = root->filePath("left/Velmora");
        writeFile(outside + "/keep", "theirs");
        // The top-level uninstall.exe is the new one and webView2 still holds the old runtime. The
        // only launcher sits in the .previous- folder, and among the staged new files is a link to
        // outside.
        layOut(folder,
               {"uninstall.exe=new uninstaller", "webView2/a.pak=old runtime", "game/data.pak",
                "uninstallDelay.bat", ".previous-Xy34zw/uninstall.exe=old uninstaller",
                ".previous-Xy34zw/Velmora.exe=old launcher",
                ".install-Ab12cd/Velmora.exe=new launcher",
                ".install-Ab12cd/webView2/a.pak=new runtime", ".install-Ab12cd/webView2/out@"},
               outside);
        InstallFolder install;
        QVERIFY(install.open(folder, checkFor(kTotal)));
        // clearLeftovers runs on the folder that open accepted and reports success.
        QVERIFY(install.clearLeftovers());
        // Only the product files and the user's game folder remain; the batch, staging and aside
        // folders are gone.
        QCOMPARE(entries(folder),
                 (QStringList{"Velmora.exe", "game", "uninstall.exe", "webView2"}));
        // The aside launcher is moved back, while uninstall.exe and webView2 keep what already
        // stood in the folder. The staged files of the killed run are dropped rather than moved
        // in.
        QCOMPARE(readFile(folder + "/Velmora.exe"), QByteArray("old launcher"));
        QCOMPARE(readFile(folder + "/uninstall.exe"), QByteArray("new uninstaller"));
        QCOMPARE(readFile(folder + "/webView2/a.pak"), QByteArray("old runtime"));
        // Removing the staging folder deleted its link without following it, so outside still
        // holds only keep.
        QCOMPARE(snapshot(outside), QStringList{"keep:theirs"});
        // Nothing is left to clear a second time; a file that only bears a leftover's name is
        // someone's own and stays.
        layOut(folder, {".previous-Ab12cd=mine"});
        // A second call succeeds and leaves that file in place, so a name alone does not make a
        // leftover.
        QVERIFY(install.clearLeftovers());
        QCOMPARE(entries(folder), (QStringList{".previous-Ab12cd", "Velmora.exe", "game",
                                               "uninstall.exe", "webView2"}));
    }

    void theNewFilesReplaceTheOldOnesAndNothingElse() {
        InstallFolder install;
        QVERIFY(install.open(installed, checkFor(kTotal)));
        {
            // The result is checked, then dereferenced twice to reach the staging object, which
            // lives until the block ends.
            auto made = StagingFolder::make(install);
            QVERIFY(made);
            StagingFolder& staging = **made;
            // Output goes through the descriptor of the checked folder, not its path.
            QVERIFY(staging.outputPath().startsWith("/proc/self/fd/"));
            // While staging lives, exactly one hidden .install- entry sits in the install folder.
            QCOMPARE(entries(installed).filter(QRegularExpression("^\\.install-")).size(), 1);
            writeFile(staging.outputPath() + "/Velmora.exe", "new launcher");
            writeFile(staging.outputPath() + "/webView2/QtWebEngineProcess", "helper");
            // Here moveIntoPlace answers true on success.
            QVERIFY(staging.moveIntoPlace());
        }
        QCOMPARE(readFile(installed + "/Velmora.exe"), QByteArray("new launcher"));
        QCOMPARE(readFile(installed + "/webView2/QtWebEngineProcess"), QByteArray("helper"));
        QVERIFY(install.holdsFile("Velmora.exe"));
        // webView2 was written as a folder, so holdsFile answers false for it.
        QVERIFY(!install.holdsFile("webView2"));
        // The user's link and the files the payload does not hold stay as they were; no staging
        // or aside folder is left.
        QCOMPARE(QFileInfo(installed + "/saves").symLinkTarget(), outside);
        // Nothing from staging or from moving the old files aside is left, and the saves link
        // still points at outside.
        QCOMPARE(entries(installed),
                 (QStringList{"Velmora.exe", "saves", "uninstall.exe", "webView2"}));
    }

    // Dropping the staging result without moveIntoPlace discards its partly written files and
    // leaves the install exactly as the snapshot recorded it.
    void aStagingFolderThatIsNeverMovedLeavesTheEarlierInstallAlone() {
        InstallFolder install;
        QVERIFY(install.open(installed, checkFor(kTotal)));
        const QStringList before = snapshot(installed);
        {
            auto staging = StagingFolder::make(install);
            QVERIFY(staging);
            writeFile((*staging)->outputPath() + "/Velmora.exe", "half writ");
            writeFile((*staging)->outputPath() + "/webView2/locales/a.pak", "half writ");
        }
        QCOMPARE(snapshot(installed), before);
    }

    // The folder's path is swapped for a link after the checks: the staging folder, the files
    // in it, the moves and the clean-up all stay in the folder that was checked.
    void aLinkSwappedInAfterTheChecksLeadsNowhere() {
        const QString moved = root->filePath("games/moved");
        InstallFolder install;
        QVERIFY(install.open(installed, checkFor(kTotal)));
        QVERIFY(install.stillInPlace());
        QVERIFY(QDir().rename(installed, moved));
        QVERIFY(QFile::link(outside, installed));
        // After the rename and the planted link, the path no longer leads to the opened folder.
        QVERIFY(!install.stillInPlace());
        {
            auto staging = StagingFolder::make(install);
            QVERIFY(staging);
            writeFile((*staging)->outputPath() + "/Velmora.exe", "new launcher");
            QVERIFY((*staging)->moveIntoPlace());
        }
        // The outside folder stays empty and the new launcher sits in the renamed folder, so
        // staging and moves kept to the folder opened before the swap.
        QCOMPARE(entries(outside), QStringList());
        QCOMPARE(readFile(moved + "/Velmora.exe"), QByteArray("new launcher"));
        QCOMPARE(entries(moved), (QStringList{"Velmora.exe", "saves", "uninstall.exe"}));
    }

private:
    // Emplaced in init and reset in cleanup, giving each case the same starting tree.
    std::optional<QTemporaryDir> root;  // a fresh one for each test
    // The folder nothing may write into; every planted link points here.
    QString outside;
    QString installed;
};

QTEST_GUILESS_MAIN(InstallerFolderTest)
#include "installer_folder_test.moc"
