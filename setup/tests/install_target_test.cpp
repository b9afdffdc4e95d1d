// The checks an install folder passes before anything is extracted into it, and the staging
// folder that keeps an earlier install whole until the new files are all there, both through
// the descriptor of the folder that was checked.
#include "install_target.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

using namespace velmora::installer;

// Drives InstallFolder::open through a table of target folders and expects either acceptance or
// one TargetRefusal, with the whole temporary tree unchanged after any refusal and nothing written
// through a planted link. Each test gets a fresh root from init, which holds an earlier install
// with a user's link, look-alike folders and an empty one; cleanup discards it. The later tests
// open the earlier install and then build a StagingFolder from the opened InstallFolder. Its
// output path is a /proc/self/fd path, and its files reach the install only through moveIntoPlace.
// The last test renames the folder after open and plants a link at its old path, and expects every
// write to land in the renamed folder.
Q_DECLARE_METATYPE(std::optional<TargetRefusal>)

namespace {

// The names the payload puts in the install folder; webView2 is the one the staging tests write as
// a folder.
const QStringList kPayloadNames = {"Velmora.exe", "webView2", "uninstall.exe"};
// The pair that marks an earlier install: games/Velmora holds both and is taken, while
// half/Velmora holds only the launcher and is refused unless the uninstall entry names it.
const QStringList kProductFiles = {"Velmora.exe", "uninstall.exe"};
// The bytes the payload needs. The table passes exactly this as free space to be accepted and one
// less to be refused, so free space equal to the total is enough.
constexpr qint64 kTotal = 27385701;

// Creates missing parent folders first, so one call can lay down a deep path. A failed open
// records a failure and returns from this helper only; the calling test carries on and is marked
// failed.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so a missing file and an empty one
    // compare alike.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entries of a folder, hidden ones included.
QStringList entries(const QString& folder) {
    // Sorted by name and case-sensitively, so capitals come first, as in Velmora.exe, saves,
    // uninstall.exe, webView2. Hidden names such as the .install- staging folder are listed too.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every path below `folder`, files and folders, with their contents: what a check must leave
// as it was.
QStringList snapshot(const QString& folder) {
    // Each entry becomes name:content, or name -> target for a link. A folder adds its own entries
    // prefixed with its name, so one flat list captures the whole tree.
    QStringList out;
    for (const QString& name : entries(folder)) {
        const QString path = folder + "/" + name;
        const QFileInfo info(path);
        out << (info.isSymLink() ? name + " -> " + info.symLinkTarget()
                                 : name + ":" + QString::fromUtf8(readFile(path)));
        // A link is recorded by its target and never entered, so the saves link does not pull the
        // outside folder's contents into the snapshot.
        if (info.isDir() && !info.isSymLink()) {
            for (const QString& inner : snapshot(path)) {
                out << name + "/" + inner;
            }
        }
    }
    return out;
}

TargetCheck checkFor(qint64 free, const QString& recorded = QString()) {
    // Members go in the order the aggregate takes them. The recorded folder stays empty unless a
    // test passes the folder an uninstall entry names.
    return {kPayloadNames, kProductFiles, recorded, kTotal, free};
}

}  // namespace

class InstallTargetTest : public QObject {
    Q_OBJECT

private slots:
    // Lays out the tree every case reads. outside is the folder nothing may ever write into.
    // games/Velmora is an earlier install with a saves link to outside. home/velmora and Other
    // Game/Velmora are foreign folders, half/Velmora holds only a launcher, and empty/Velmora is
    // empty.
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
        writeFile(root->filePath("half/Velmora/Velmora.exe"), "a launcher alone");
        QVERIFY(QDir().mkpath(root->filePath("empty/Velmora")));
    }
    // Destroying the QTemporaryDir deletes the tree, so no case sees another's files.
    void cleanup() { root.reset(); }

    // Two conventions apply to the table's strings. A folder starting with @ is passed as typed;
    // otherwise it is joined to the root. A recorded folder is the reverse: with @ it is joined to
    // the root, otherwise it is passed as typed.
    void refusesBeforeAnythingIsWritten_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("linkAt");    // a link to the outside folder planted here first
        QTest::addColumn<QString>("recorded");  // the uninstall entry's folder
        QTest::addColumn<qint64>("free");
        QTest::addColumn<std::optional<TargetRefusal>>("refusal");
        const std::optional<TargetRefusal> none;
        const auto refused = [](TargetRefusal refusal) { return std::optional(refusal); };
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
            << "" << kTotal << refused(TargetRefusal::NotEmpty);
        QTest::newRow("another product's Velmora folder")
            << "Other Game/Velmora"
            << ""
            << "" << kTotal << refused(TargetRefusal::NotEmpty);
        QTest::newRow("a launcher without its uninstaller")
            << "half/Velmora"
            << ""
            << "" << kTotal << refused(TargetRefusal::NotEmpty);
        // The entry's doubled and trailing slashes still match half/Velmora, so the launcher-only
        // folder is taken once the entry names it.
        QTest::newRow("the folder the uninstall entry names")
            << "half/Velmora"
            << ""
            << "@half//Velmora/" << kTotal << none;
        // An entry naming a different folder gives home/velmora no pass.
        QTest::newRow("another folder than the entry names")
            << "home/velmora"
            << ""
            << "@half/Velmora" << kTotal << refused(TargetRefusal::NotEmpty);
        QTest::newRow("relative") << "@games"
                                  << ""
                                  << "" << kTotal << refused(TargetRefusal::NotAbsolute);
        QTest::newRow("home shorthand") << "@~/x"
                                        << ""
                                        << "" << kTotal << refused(TargetRefusal::NotAbsolute);
        // With zero free space a relative path still reports NotAbsolute, so the path is judged
        // before the space.
        QTest::newRow("relative comes first")
            << "@games"
            << ""
            << "" << qint64(0) << refused(TargetRefusal::NotAbsolute);
        QTest::newRow("the folder is a link") << "linked/Velmora"
                                              << "linked/Velmora"
                                              << "" << kTotal << refused(TargetRefusal::Link);
        // webView2 does not exist here yet; the link is planted where the payload would write.
        QTest::newRow("webView2 inside is a link") << "games/Velmora"
                                                   << "games/Velmora/webView2"
                                                   << "" << kTotal << refused(TargetRefusal::Link);
        QTest::newRow("the launcher inside is a link")
            << "games/Velmora"
            << "games/Velmora/Velmora.exe"
            << "" << kTotal << refused(TargetRefusal::Link);
        // home/velmora alone would be refused as NotEmpty, yet the link is what gets reported, so
        // links are judged before contents.
        QTest::newRow("links come before a foreign folder")
            << "home/velmora"
            << "home/velmora/webView2"
            << "" << kTotal << refused(TargetRefusal::Link);
        QTest::newRow("one byte short")
            << "games/Velmora"
            << ""
            << "" << kTotal - 1 << refused(TargetRefusal::NotEnoughSpace);
        // The row's -1 for unknown free space is refused like too little space, even for a folder
        // still to be made.
        QTest::newRow("free space unknown")
            << "new/Velmora"
            << ""
            << "" << qint64(-1) << refused(TargetRefusal::NotEnoughSpace);
        // A path running through a file cannot be created. The snapshot comparison also shows that
        // no parent folder was made along the way.
        QTest::newRow("below a file") << "home/velmora/mods.txt/Velmora"
                                      << ""
                                      << "" << kTotal << refused(TargetRefusal::NotWritable);
    }
    void refusesBeforeAnythingIsWritten() {
        QFETCH(QString, folder);
        QFETCH(QString, linkAt);
        QFETCH(QString, recorded);
        QFETCH(qint64, free);
        QFETCH(std::optional<TargetRefusal>, refusal);
        // games/Velmora already holds Velmora.exe, so it is removed before the link takes its
        // name. mkpath gives linked/Velmora its parent.
        if (!linkAt.isEmpty()) {
            const QString link = root->filePath(linkAt);
            QDir().mkpath(QFileInfo(link).path());
            QFile::remove(link);
            QVERIFY(QFile::link(outside, link));
        }
        const auto path = [this](const QString& text) {
            return text.startsWith('@') ? text.mid(1) : root->filePath(text);
        };
        const QString target = path(folder);
        const QString entry = recorded.startsWith('@') ? root->filePath(recorded.mid(1)) : recorded;
        // Taken before open, so that a refusal can be shown to leave every file, folder and link
        // under the root as it was.
        const QStringList before = snapshot(root->path());
        InstallFolder install;
        QCOMPARE(install.open(target, checkFor(free, entry)), refusal);
        // Whatever the outcome, nothing may reach the outside folder through the saves link or a
        // planted one.
        QCOMPARE(entries(outside), QStringList());
        if (refusal) {
            QCOMPARE(snapshot(root->path()), before);
        } else {
            // An accepted folder exists afterwards, so open creates new/a/Velmora together with
            // its missing parents.
            QVERIFY(QFileInfo(target).isDir());
        }
    }

    // Both folders pass open, but only the one holding launcher and uninstaller counts as an
    // earlier install. The empty one does not count, even when the uninstall entry names it.
    void tellsAnEarlierInstallFromAnEmptyFolder() {
        InstallFolder earlier;
        QCOMPARE(earlier.open(installed, checkFor(kTotal)), std::nullopt);
        QVERIFY(earlier.heldEarlierInstall());
        InstallFolder empty;
        QCOMPARE(empty.open(root->filePath("empty/Velmora"),
                            checkFor(kTotal, root->filePath("empty/Velmora"))),
                 std::nullopt);
        QVERIFY(!empty.heldEarlierInstall());
    }

    // Only the files written into staging replace their counterparts. uninstall.exe keeps its old
    // content, the saves link stays, and webView2 arrives as a new folder.
    void theNewFilesReplaceTheOldOnesAndNothingElse() {
        InstallFolder install;
        QCOMPARE(install.open(installed, checkFor(kTotal)), std::nullopt);
        {
            StagingFolder staging(install);
            QVERIFY(!staging.error());
            // The output is reached through the descriptor of the checked folder rather than its
            // path.
            QVERIFY(staging.outputPath().startsWith("/proc/self/fd/"));
            // While the staging object lives, exactly one hidden .install- entry sits in the
            // install folder.
            QCOMPARE(entries(installed).filter(QRegularExpression("^\\.install-")).size(), 1);
            writeFile(staging.outputPath() + "/Velmora.exe", "new launcher");
            writeFile(staging.outputPath() + "/webView2/QtWebEngineProcess", "helper");
            // Here a falsy result from moveIntoPlace means success, as with error above.
            QVERIFY(!staging.moveIntoPlace());
        }
        QCOMPARE(readFile(installed + "/Velmora.exe"), QByteArray("new launcher"));
        QCOMPARE(readFile(installed + "/webView2/QtWebEngineProcess"), QByteArray("helper"));
        QVERIFY(install.holdsFile("Velmora.exe"));
        // holdsFile answers false for webView2, which the staging wrote as a folder.
        QVERIFY(!install.holdsFile("webView2"));
        // The user's link and the files the payload does not hold stay as they were; no staging
        // or aside folder is left.
        QCOMPARE(QFileInfo(installed + "/saves").symLinkTarget(), outside);
        QCOMPARE(entries(installed),
                 (QStringList{"Velmora.exe", "saves", "uninstall.exe", "webView2"}));
    }

    // Destroying the staging object without moveIntoPlace discards its partly written files and
    // leaves the install exactly as the snapshot recorded it.
    void aStagingFolderThatIsNeverMovedLeavesTheEarlierInstallAlone() {
        InstallFolder install;
        QCOMPARE(install.open(installed, checkFor(kTotal)), std::nullopt);
        const QStringList before = snapshot(installed);
        {
            StagingFolder staging(install);
            writeFile(staging.outputPath() + "/Velmora.exe", "half writ");
            writeFile(staging.outputPath() + "/webView2/locales/a.pak", "half writ");
        }
        QCOMPARE(snapshot(installed), before);
    }

    // The folder's path is swapped for a link after the checks: the staging folder, the files
    // in it, the moves and the clean-up all stay in the folder that was checked.
    void aLinkSwappedInAfterTheChecksLeadsNowhere() {
        const QString moved = root->filePath("games/moved");
        InstallFolder install;
        QCOMPARE(install.open(installed, checkFor(kTotal)), std::nullopt);
        // stillInPlace turns false below, once the path no longer leads to the opened folder.
        QVERIFY(install.stillInPlace());
        QVERIFY(QDir().rename(installed, moved));
        QVERIFY(QFile::link(outside, installed));
        QVERIFY(!install.stillInPlace());
        {
            StagingFolder staging(install);
            QVERIFY(!staging.error());
            writeFile(staging.outputPath() + "/Velmora.exe", "new launcher");
            QVERIFY(!staging.moveIntoPlace());
        }
        // The outside folder stays empty and the new launcher lands in the renamed folder, so
        // staging, move and clean-up all used the folder opened before the swap.
        QCOMPARE(entries(outside), QStringList());
        QCOMPARE(readFile(moved + "/Velmora.exe"), QByteArray("new launcher"));
        QCOMPARE(entries(moved), (QStringList{"Velmora.exe", "saves", "uninstall.exe"}));
    }

private:
    // Emplaced in init and reset in cleanup, so each case starts from the same layout.
    std::optional<QTemporaryDir> root;  // a fresh one for each test
    // A folder that must stay empty through every test; links planted by the tests point here.
    QString outside;
    QString installed;
};

QTEST_GUILESS_MAIN(InstallTargetTest)
#include "install_target_test.moc"
