/*
 * Checks DiskInfo::freeSpace against QStorageInfo on a temporary folder: with false it gives the
 * volume's total size, with true a positive figure no larger than that, and for a relative or
 * empty path it gives -1 with either flag.
 */
#include "common/disk_info.hpp"

#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

class DiskInfoTest : public QObject {
    Q_OBJECT

private slots:
    void measuresTheVolumeHoldingThePath();
    void pathWithoutVolumeGivesMinusOne_data();
    void pathWithoutVolumeGivesMinusOne();
};

void DiskInfoTest::measuresTheVolumeHoldingThePath() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QStorageInfo volume(folder.path());
    // An install folder is measured before it exists.
    const QString notYetMade = folder.filePath("Games/Velmora");

    // The path below the folder resolves to the same volume, so its total equals the folder's own.
    QCOMPARE(DiskInfo::freeSpace(notYetMade, false), volume.bytesTotal());
    QCOMPARE(DiskInfo::freeSpace(folder.path(), false), volume.bytesTotal());
    // Other programs write to the same volume meanwhile, so only the bounds are fixed.
    const qint64 available = DiskInfo::freeSpace(notYetMade, true);
    QVERIFY(available > 0);
    QVERIFY(available <= volume.bytesTotal());
}

void DiskInfoTest::pathWithoutVolumeGivesMinusOne_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("relative") << "Games/Velmora";
    QTest::newRow("empty") << "";
}

void DiskInfoTest::pathWithoutVolumeGivesMinusOne() {
    QFETCH(QString, path);
    // Both flags give -1, so -1 marks a path with no volume whichever figure is asked for.
    QCOMPARE(DiskInfo::freeSpace(path, true), qint64(-1));
    QCOMPARE(DiskInfo::freeSpace(path, false), qint64(-1));
}

// No widgets are involved, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(DiskInfoTest)
#include "disk_info_test.moc"
