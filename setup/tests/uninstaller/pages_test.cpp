#include "pages.hpp"

#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QtTest>

// The pages' forms as the window shows them: both labels of every page in the same column at
// the right of the picture (360 px from the left, 20 px from the right edge), their text
// left-aligned, and the progress bar starting at 20 without text.
class PagesTest : public QObject {
    Q_OBJECT

private:
    void checkLabelColumn(QWidget* page, const QStringList& labels) {
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        for (const QString& name : labels) {
            auto* label = page->findChild<QLabel*>(name);
            QVERIFY2(label, qPrintable(name));
            const QRect area(label->mapTo(page, QPoint(0, 0)), label->size());
            QCOMPARE(area.left(), 360);
            QCOMPARE(page->width() - area.right() - 1, 20);
            QVERIFY(area.bottom() < 291);
            const auto shown =
                QStyle::visualAlignment(label->layoutDirection(), label->alignment());
            QVERIFY2(shown & Qt::AlignLeft, qPrintable(name));
            QVERIFY(label->wordWrap());
        }
    }

private slots:
    void confirmationPage() {
        UnInstallPage page;
        checkLabelColumn(&page, {"tip1", "tip2"});
    }

    void progressPage() {
        UnInstallingPage page;
        checkLabelColumn(&page, {"label_uninstalling_tip1", "label_uninstalling_tip2"});
        auto* bar = page.findChild<QProgressBar*>("progressBar");
        QCOMPARE(bar->value(), 20);
        QCOMPARE(bar->text(), QString());
        page.setProgress(100);
        QCOMPARE(bar->value(), 100);
    }

    void closingPage() {
        UnInstallOverPage page;
        checkLabelColumn(&page, {"lbl_uninstallover_tip1", "lbl_uninstallover_tip2"});
    }
};

QTEST_MAIN(PagesTest)
#include "pages_test.moc"
