#include "pages.hpp"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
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

    // Every button of the page with text, given the longest text a catalogue holds for a
    // button (the Japanese "Complete"), gets at least the width its text asks for.
    void checkButtonsFitText(QWidget* page) {
        const QString longest = QString::fromUtf8("アンインストールが完了しました。");
        for (auto* button : page->findChildren<QPushButton*>()) {
            if (!button->text().isEmpty()) {
                button->setText(longest);
            }
        }
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        for (auto* button : page->findChildren<QPushButton*>()) {
            if (!button->text().isEmpty()) {
                QVERIFY2(button->width() >= button->sizeHint().width(),
                         qPrintable(QString("%1: %2 px of %3")
                                        .arg(button->objectName())
                                        .arg(button->width())
                                        .arg(button->sizeHint().width())));
            }
        }
    }

private slots:
    void buttonsGrowWithTheirText() {
        UnInstallOverPage closing;
        checkButtonsFitText(&closing);
    }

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
