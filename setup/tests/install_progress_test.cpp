// The progress bar's value for 7-Zip's byte progress.
#include "install_progress.hpp"

#include <QtTest>

using velmora::installer::installProgress;

class InstallProgressTest : public QObject {
    Q_OBJECT

private slots:
    // 7-Zip reports whole percentages p as done = total * p / 100; the bar runs 20..100.
    void mapsWholePercentages_data() {
        // The last total is over four billion bytes, so total * p would overflow a 32-bit product.
        QTest::addColumn<qlonglong>("total");
        QTest::newRow("small archive") << 1000LL;
        QTest::newRow("the payload's size") << 26472205LL;
        QTest::newRow("beyond 32 bits") << 583008256LL * 8;
    }
    void mapsWholePercentages() {
        QFETCH(qlonglong, total);
        int previous = 0;
        for (int p = 0; p <= 100; ++p) {
            const auto value = installProgress(total * p / 100, total);
            QVERIFY(value.has_value());
            QVERIFY2(*value >= previous, qPrintable(QString("p = %1").arg(p)));
            // Each value may fall one below the exact 20 + 80p/100 for rounding: at p = 50 the bar
            // must read 59 or 60.
            QVERIFY(*value >= 20 + (80 * p) / 100 - 1 && *value <= 20 + (80 * p) / 100);
            previous = *value;
        }
        QCOMPARE(*installProgress(0, total), 20);
        QCOMPARE(*installProgress(total, total), 100);
    }

    void quarterMarksReachTheirEvents() {
        const qlonglong total = 1000;
        // At 250 of 1000 bytes the bar is 20 + 80 / 4 = 40.
        QCOMPARE(*installProgress(250, total), 40);
        QCOMPARE(*installProgress(500, total), 60);
        QCOMPARE(*installProgress(750, total), 80);
    }

    // A total of zero gives no value instead of dividing by zero.
    void unknownTotalGivesNoValue() {
        QVERIFY(!installProgress(0, 0).has_value());
        QVERIFY(!installProgress(450, 0).has_value());
    }
};

QTEST_GUILESS_MAIN(InstallProgressTest)
#include "install_progress_test.moc"
