// The install path rules on the Windows path texts that users type or choose, and on this
// system's own paths.
#include "install_path.hpp"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmora::installer;

namespace {

// The Windows default mixes separators on purpose: it is the text defaultInstallPath returns for
// "C:\Program Files" with a backslash, and it is what an empty input or one of only separators
// must give.
const QString kWindowsDefault = QStringLiteral(R"(C:/Program Files\Velmora)");
// The default for the '/' rows, returned when the typed path reduces to nothing.
const QString kThisDefault = QStringLiteral("/opt/Velmora");

}  // namespace

class InstallPathTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a typed path with the text normalizeInstallPath must return. The typed part
    // gets single forward slashes and loses every trailing separator. "\Velmora" is then added,
    // unless the last section already equals the product name in any case. So "D:\VelmoraOld"
    // still gains "\Velmora", while "D:\Games\velmora\" keeps its own spelling.
    void normalisesWindowsPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder without the product") << R"(C:\Program Files)"
                                                    << R"(C:/Program Files\Velmora)";
        QTest::newRow("drive root") << R"(D:\)"
                                    << R"(D:\Velmora)";
        QTest::newRow("product folder in other case, trailing separator") << R"(D:\Games\velmora\)"
                                                                          << "D:/Games/velmora";
        QTest::newRow("product folder") << R"(C:\Program Files\Velmora)"
                                        << "C:/Program Files/Velmora";
        QTest::newRow("empty: the default") << "" << kWindowsDefault;
        QTest::newRow("doubled backslashes") << R"(E:\\Apps\\Tools)"
                                             << R"(E:/Apps/Tools\Velmora)";
        QTest::newRow("forward slashes from the dialog") << "E:/Velmora"
                                                         << "E:/Velmora";
        QTest::newRow("product name inside a longer name") << R"(D:\VelmoraOld)"
                                                           << R"(D:/VelmoraOld\Velmora)";
        QTest::newRow("typed missing drive") << R"(Z:\Data)"
                                             << R"(Z:/Data\Velmora)";
        QTest::newRow("every trailing separator goes") << R"(D:\Games\\\)"
                                                       << R"(D:/Games\Velmora)";
        QTest::newRow("product folder with separators after it") << R"(D:\Velmora//\)"
                                                                 << "D:/Velmora";
        // Every text made only of separators, of either kind, is treated like the empty text and
        // gives the default, never a bare root.
        for (const char* root : {"/", "//", R"(\)", R"(\\)", R"(/\/)"}) {
            QTest::newRow(qPrintable(QString("only separators %1: the default").arg(root)))
                << root << kWindowsDefault;
        }
    }
    void normalisesWindowsPaths() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The backslash passed here is the separator put before the product name; forward slashes
        // in the results come from the typed part.
        QCOMPARE(normalizeInstallPath(path, "Velmora", '\\', kWindowsDefault), expected);
    }

    // The same rules with '/' as separator: "/home/ann//" loses both trailing slashes before
    // "/Velmora" goes on, and "/" or "//" give kThisDefault rather than "/Velmora".
    void normalisesThisSystemsPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("programs folder") << "/opt"
                                         << "/opt/Velmora";
        QTest::newRow("trailing slash") << "/srv/games/"
                                        << "/srv/games/Velmora";
        QTest::newRow("already the product folder") << "/opt/Velmora"
                                                    << "/opt/Velmora";
        QTest::newRow("home folder typed with two slashes") << "/home/ann//"
                                                            << "/home/ann/Velmora";
        QTest::newRow("root typed as two slashes") << "//" << kThisDefault;
        QTest::newRow("root") << "/" << kThisDefault;
        QTest::newRow("empty") << "" << kThisDefault;
    }
    void normalisesThisSystemsPaths() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(normalizeInstallPath(path, "Velmora", '/', kThisDefault), expected);
    }

    // The default ends in the product folder, never in a separator that would make the
    // uninstaller's last-section rule refuse it.
    void defaultFolderEndsInTheProductFolder_data() {
        QTest::addColumn<QString>("programFiles");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Windows") << R"(C:\Program Files)" << QChar('\\')
                                 << R"(C:/Program Files\Velmora)";
        QTest::newRow("Windows, trailing separator")
            << R"(C:\Program Files\)" << QChar('\\') << R"(C:/Program Files\Velmora)";
        QTest::newRow("here") << "/opt" << QChar('/') << "/opt/Velmora";
        QTest::newRow("here, trailing slash") << "/opt/" << QChar('/') << "/opt/Velmora";
        // defaultInstallPath keeps a root and only appends, so "/" gives "/Velmora", unlike
        // normalizeInstallPath, which sends "/" to the default.
        QTest::newRow("a root") << "/" << QChar('/') << "/Velmora";
    }
    void defaultFolderEndsInTheProductFolder() {
        QFETCH(QString, programFiles);
        QFETCH(QChar, separator);
        QFETCH(QString, expected);
        QCOMPARE(defaultInstallPath(programFiles, "Velmora", separator), expected);
    }

    // The rows expect an existing path to pass whatever its characters, so "C:\odd|name" is valid.
    // A path that does not exist needs an existing drive and none of the forbidden characters or a
    // second colon. So "C:\a\b" passes and "Z:\Data" fails on its drive.
    void judgesWindowsPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("existing folder, odd characters and all") << R"(C:\odd|name)" << true;
        QTest::newRow("missing folder on an existing drive") << R"(C:\a\b)" << true;
        QTest::newRow("question mark") << R"(C:\a?b)" << false;
        QTest::newRow("second colon") << R"(C:\a:b)" << false;
        for (const char c : {'*', '>', '<', '|', '"'}) {
            QTest::newRow(qPrintable(QString("forbidden %1").arg(c)))
                << QString(R"(C:\a%1b)").arg(c) << false;
        }
        QTest::newRow("missing drive") << R"(Z:\Data)" << false;
        QTest::newRow("no drive at all") << R"(Games\Velmora)" << false;
        // A colon with no drive letter before it gives no drive, so the path is refused.
        QTest::newRow("colon first") << R"(:\Games)" << false;
    }
    void judgesWindowsPaths() {
        QFETCH(QString, path);
        QFETCH(bool, valid);
        // Only the drive "C:" and one folder exist in this fake machine; the existence check is
        // injected so no real Windows drive is needed.
        const QSet<QString> existing = {"C:", R"(C:\odd|name)"};
        const auto exists = [&](const QString& p) { return existing.contains(p); };
        QCOMPARE(isValidInstallPath(path, splitWindowsDrive, exists), valid);
    }

    void judgesThisSystemsPaths() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The one-argument overload checks this system's real file system: an existing folder and
        // one not made yet both pass, while a '?' or a relative path does not.
        QVERIFY(isValidInstallPath(dir.path()));
        QVERIFY(isValidInstallPath(dir.filePath("not/yet/there")));
        QVERIFY(!isValidInstallPath(dir.filePath("a?b")));
        QVERIFY(!isValidInstallPath("relative/folder"));
        // The drive of a path under the temporary folder is the root of the file system that holds
        // it, as QStorageInfo reports it.
        QCOMPARE(splitDrive(dir.filePath("x/y")).drive, QStorageInfo(dir.path()).rootPath());
    }

    // The id is the text after the first "_ua_" in the name up to its first dot.
    // "Setup_ua_A_ua_B.exe" keeps "A_ua_B". "Installer.v2_ua_AB12.exe" is cut to "Installer"
    // before any marker. A marker with nothing after it counts as found with an empty id.
    void findsTheShortId_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("shortId");
        QTest::newRow("carried") << "Installer_ua_AB12.exe" << true << "AB12";
        QTest::newRow("none") << "Installer.exe" << false << "";
        QTest::newRow("empty after the marker") << "Installer_ua_.exe" << true << "";
        QTest::newRow("without extension") << "Installer_ua_XY9" << true << "XY9";
        QTest::newRow("first marker counts") << "Setup_ua_A_ua_B.exe" << true << "A_ua_B";
        QTest::newRow("marker is case-sensitive") << "Installer_UA_AB12.exe" << false << "";
        QTest::newRow("name cut at its first dot") << "Installer.v2_ua_AB12.exe" << false << "";
    }
    void findsTheShortId() {
        QFETCH(QString, fileName);
        QFETCH(bool, found);
        QFETCH(QString, shortId);
        const auto id = shortIdFromFileName(fileName);
        QCOMPARE(id.has_value(), found);
        // The value is read only when one was found, since dereferencing an empty optional is
        // undefined.
        if (found) {
            QCOMPARE(*id, shortId);
        }
    }
};

QTEST_GUILESS_MAIN(InstallPathTest)
#include "install_path_test.moc"
