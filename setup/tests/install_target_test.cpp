// The checks an install folder passes before anything is extracted into it, and the staging
// folder that keeps an earlier install whole until the new files are all there.
#include "install_target.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

using namespace velmora::installer;

Q_DECLARE_METATYPE(std::optional<TargetRefusal>)

namespace {

const QStringList kPayloadNames = {"Velmora.exe", "webView2", "uninstall.exe"};
constexpr qint64 kTotal = 27385701;

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entries of a folder, hidden ones included.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class InstallTargetTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        root.emplace();
        QVERIFY(root->isValid());
        outside = root->filePath("outside");
        QVERIFY(QDir().mkpath(outside));
        // An earlier install with the user's own link beside the payload.
        installed = root->filePath("games/Velmora");
        writeFile(installed + "/Velmora.exe", "old launcher");
        QVERIFY(QFile::link(outside, installed + "/saves"));
    }
    void cleanup() { root.reset(); }

    void refusesBeforeAnythingIsWritten_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("linkAt");  // a link to the outside folder planted here first
        QTest::addColumn<qint64>("free");
        QTest::addColumn<std::optional<TargetRefusal>>("refusal");
        const std::optional<TargetRefusal> none;
        QTest::newRow("earlier install, room enough") << "games/Velmora"
                                                      << "" << kTotal << none;
        QTest::newRow("new folder below new folders") << "new/a/Velmora"
                                                      << "" << kTotal << none;
        QTest::newRow("relative") << "@games"
                                  << "" << kTotal << std::optional(TargetRefusal::NotAbsolute);
        QTest::newRow("home shorthand")
            << "@~/x"
            << "" << kTotal << std::optional(TargetRefusal::NotAbsolute);
        QTest::newRow("relative comes first")
            << "@games"
            << "" << qint64(0) << std::optional(TargetRefusal::NotAbsolute);
        QTest::newRow("the folder is a link")
            << "linked/Velmora"
            << "linked/Velmora" << kTotal << std::optional(TargetRefusal::Link);
        QTest::newRow("webView2 inside is a link")
            << "games/Velmora"
            << "games/Velmora/webView2" << kTotal << std::optional(TargetRefusal::Link);
        QTest::newRow("the launcher inside is a link")
            << "games/Velmora"
            << "games/Velmora/Velmora.exe" << kTotal << std::optional(TargetRefusal::Link);
        QTest::newRow("one byte short")
            << "games/Velmora"
            << "" << kTotal - 1 << std::optional(TargetRefusal::NotEnoughSpace);
        QTest::newRow("free space unknown")
            << "games/Velmora"
            << "" << qint64(-1) << std::optional(TargetRefusal::NotEnoughSpace);
    }
    void refusesBeforeAnythingIsWritten() {
        QFETCH(QString, folder);
        QFETCH(QString, linkAt);
        QFETCH(qint64, free);
        QFETCH(std::optional<TargetRefusal>, refusal);
        if (!linkAt.isEmpty()) {
            const QString link = root->filePath(linkAt);
            QDir().mkpath(QFileInfo(link).path());
            QFile::remove(link);
            QVERIFY(QFile::link(outside, link));
        }
        const QString path = folder.startsWith('@') ? folder.mid(1) : root->filePath(folder);
        QCOMPARE(refuseInstallFolder(path, kPayloadNames, kTotal, free), refusal);
        QCOMPARE(entries(outside), QStringList());
    }

    void aLinkThatPointsNowhereIsALinkToo() {
        QVERIFY(QFile::link(root->filePath("nowhere"), root->filePath("dangling")));
        QVERIFY(isLink(root->filePath("dangling")));
        QVERIFY(!isLink(installed));
        QVERIFY(!isLink(root->filePath("missing")));
    }

    void aFolderBelowAFileCannotBeMade() {
        writeFile(root->filePath("file"), "x");
        QVERIFY(!StagingFolder(root->filePath("file/Velmora")).isValid());
    }

    void theNewFilesReplaceTheOldOnesAndNothingElse() {
        {
            StagingFolder staging(installed);
            QVERIFY(staging.isValid());
            QVERIFY(staging.path().startsWith(installed + "/."));
            writeFile(staging.path() + "/Velmora.exe", "new launcher");
            writeFile(staging.path() + "/webView2/QtWebEngineProcess", "helper");
            QVERIFY(staging.moveIntoPlace());
        }
        QCOMPARE(readFile(installed + "/Velmora.exe"), QByteArray("new launcher"));
        QCOMPARE(readFile(installed + "/webView2/QtWebEngineProcess"), QByteArray("helper"));
        // The user's link stays as it was; no staging or aside folder is left.
        QCOMPARE(QFileInfo(installed + "/saves").symLinkTarget(), outside);
        QCOMPARE(entries(installed), (QStringList{"Velmora.exe", "saves", "webView2"}));
    }

    void aStagingFolderThatIsNeverMovedLeavesTheEarlierInstallAlone() {
        {
            StagingFolder staging(installed);
            writeFile(staging.path() + "/Velmora.exe", "half writ");
        }
        QCOMPARE(readFile(installed + "/Velmora.exe"), QByteArray("old launcher"));
        QCOMPARE(entries(installed), (QStringList{"Velmora.exe", "saves"}));
    }

private:
    std::optional<QTemporaryDir> root;  // a fresh one for each test
    QString outside;
    QString installed;
};

QTEST_GUILESS_MAIN(InstallTargetTest)
#include "install_target_test.moc"
