// The installing page's bar as the install shows it.
#include "installing_page.hpp"

#include <QProgressBar>
#include <QStackedWidget>
#include <QtTest>

class InstallingPageTest : public QObject {
    Q_OBJECT

private slots:
    // The window switches to the page when an install starts, before the tools are copied out
    // and the first value arrives: the bar is empty until then, also on a second attempt.
    void barIsEmptyUntilTheFirstValueOfEachAttempt() {
        QStackedWidget stack;
        stack.addWidget(new QWidget);
        auto* page = new InstallingPage;
        stack.addWidget(page);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        auto* bar = page->findChild<QProgressBar*>("progressBar");
        QVERIFY(bar);

        for (int attempt = 1; attempt <= 2; ++attempt) {
            stack.setCurrentIndex(1);
            QCOMPARE(bar->value(), 0);
            page->setProgress(5);
            QCOMPARE(bar->value(), 5);
            page->setProgress(60);
            QCOMPARE(bar->value(), 60);
            // The attempt fails and the window goes back to the first page.
            stack.setCurrentIndex(0);
        }
    }
};

QTEST_MAIN(InstallingPageTest)
#include "installing_page_test.moc"
