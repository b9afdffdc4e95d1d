/*
 * Exercises BorderlessWindow and TipsWindow through Qt Test: each private slot of
 * BorderlessWindowTest is one test, and a slot ending in _data feeds rows to the slot of the same
 * name without it. Mouse input is built by sendMouse and sendMoveTo instead of QTest's helpers, so
 * a press lands on a chosen child while later moves go to the window in global coordinates, as
 * they would once it holds the grab. DragFixture builds a window with a title strip and a label on
 * it, and PaintCounter watches for paints. The first test relies on no BorderlessWindow having
 * been painted earlier in the process, so it must stay first.
 */
#include "common/borderless_window.hpp"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "common/tips_window.hpp"

namespace {

// Sends a mouse event to target as the window system would: ignored events travel up to the
// parents.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& local,
               Qt::MouseButtons buttons = Qt::LeftButton) {
    // A move carries no button of its own but still reports the left button as held through
    // buttons; presses, releases and double clicks name the left button.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The global position is derived from target, so the same local point gives the right screen
    // point whichever widget receives the event.
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Moves the pointer to a global position over a window that has the mouse grabbed.
void sendMoveTo(QWidget* window, const QPoint& global) {
    // The local position is taken relative to the window itself, which receives the moves even
    // when the pointer is off its area; the left button stays reported as held.
    QMouseEvent event(QEvent::MouseMove, window->mapFromGlobal(global), global, Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Installs itself as a filter on the widget at once, seeing every event the widget gets from
    // then on.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The comparison converts to 0 or 1, so only paint events raise the count.
        paints += event->type() == QEvent::Paint;
        // Returning false lets every event, paints included, reach the widget unchanged.
        return false;
    }
};

// A main window like the programs' own: a transparent 10-pixel margin around its board, a
// title bar with a label on it.
struct DragFixture {
    // Declared before the two pointers so it is constructed first; their initialisers take it, and
    // the title, as parents.
    BorderlessWindow window;
    QFrame* title = new QFrame(&window);
    QLabel* label = new QLabel("Velmora Installer", title);

    DragFixture() {
        // The window is 400x300 at 200,150; the title sits 10 pixels in on each side, matching the
        // transparent margin, so it spans 380 pixels.
        window.setGeometry(200, 150, 400, 300);
        title->setGeometry(10, 10, 380, 60);
        // The label covers title-local 10,10 to 160,40, so label-local 20,15 is on the label and
        // title-local 300,40 is on bare title to its right.
        label->setGeometry(10, 10, 150, 30);
        // Only the title frame is registered; the tests expect presses on the label, its child,
        // not to drag.
        window.setTitleWidgets({title});
    }
};

}  // namespace

class BorderlessWindowTest : public QObject {
    Q_OBJECT

private slots:
    // First: the tracking set-up happens once per process, on the first window painted.
    void onlyTheFirstPaintedWindowGetsMouseTracking();
    void promptVeilsItsParent_data();
    void promptVeilsItsParent();
    void windowWithoutParentLaysNoVeil();
    void dragStartsOnTheTitleWidgetOnly_data();
    void dragStartsOnTheTitleWidgetOnly();
    void dragWaitsWhileThePointerIsOffEveryScreen();
    void everyWayOfClosingReportsOnce_data();
    void everyWayOfClosingReportsOnce();
    void aMainWindowHandsEveryCloseRequestToItsWayOut_data();
    void aMainWindowHandsEveryCloseRequestToItsWayOut();
    void setTipsFillsAndShowsThePrompt_data();
    void setTipsFillsAndShowsThePrompt();
    void promptBringsBackItsParent_data();
    void promptBringsBackItsParent();
};

// first is the first BorderlessWindow shown in this process; tracking is expected on it and its
// plain QWidget descendants, but not on the QFrame or anything under it.
void BorderlessWindowTest::onlyTheFirstPaintedWindowGetsMouseTracking() {
    BorderlessWindow first;
    auto* plain = new QWidget(&first);
    auto* nested = new QWidget(plain);
    auto* frame = new QFrame(&first);
    auto* inFrame = new QWidget(frame);
    first.resize(300, 200);
    first.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    // QTRY_VERIFY spins the event loop until the condition holds or times out, because the set-up
    // happens on paint, which may follow exposure.
    QTRY_VERIFY(first.testAttribute(Qt::WA_MouseTracking));
    QVERIFY(plain->testAttribute(Qt::WA_MouseTracking));
    QVERIFY(nested->testAttribute(Qt::WA_MouseTracking));
    // Subclasses of QWidget are neither changed nor searched.
    QVERIFY(!frame->testAttribute(Qt::WA_MouseTracking));
    QVERIFY(!inFrame->testAttribute(Qt::WA_MouseTracking));

    // A second window painted later must get no tracking at all, showing the set-up runs once per
    // process rather than once per window.
    BorderlessWindow second;
    auto* secondPlain = new QWidget(&second);
    PaintCounter counter(&second);
    second.resize(300, 200);
    second.show();
    // Waiting for a paint, not only exposure, makes sure the moment tracking would have been set
    // has passed before the checks.
    QTRY_VERIFY(counter.paints > 0);
    QVERIFY(!second.testAttribute(Qt::WA_MouseTracking));
    QVERIFY(!secondPlain->testAttribute(Qt::WA_MouseTracking));
}

void BorderlessWindowTest::promptVeilsItsParent_data() {
    QTest::addColumn<bool>("borderlessParent");
    QTest::addColumn<QRect>("veil");
    // A BorderlessWindow parent of 800x600 is veiled inside its 10-pixel margin: 800-20 by 600-20
    // gives 780x580 at 10,10; a plain QWidget is veiled whole.
    QTest::newRow("borderless parent: inside its margin") << true << QRect(10, 10, 780, 580);
    QTest::newRow("plain parent: all of it") << false << QRect(0, 0, 800, 600);
}

void BorderlessWindowTest::promptVeilsItsParent() {
    QFETCH(bool, borderlessParent);
    QFETCH(QRect, veil);
    // The unique_ptr owns the parent and, through Qt's parent ownership, the prompt's veil frame
    // created on it.
    std::unique_ptr<QWidget> parent(borderlessParent ? new BorderlessWindow : new QWidget);
    parent->setGeometry(100, 100, 800, 600);
    parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(parent.get()));

    auto* prompt = new TipsWindow(parent.get());
    prompt->setTips("Are you sure you want to exit the installation?", "Confirm", "Cancel", true);
    // The veil must be a direct child of the parent named frameShadow, and the very frame the
    // prompt reports as its overlay.
    auto* frame = parent->findChild<QFrame*>("frameShadow", Qt::FindDirectChildrenOnly);
    QVERIFY(frame);
    QCOMPARE(frame, prompt->overlayFrame());
    QCOMPARE(frame->geometry(), veil);
    QVERIFY(frame->isVisible());
    // Black at alpha 119 of 255 darkens the parent without hiding it.
    QCOMPARE(frame->styleSheet(), QString("#frameShadow{background-color:rgba(0,0,0,119);}"));

    // The veil stays until the prompt object goes, then goes with it.
    prompt->accept();
    // Accepting hides the prompt but leaves the veil; only destroying the prompt removes it.
    QVERIFY(frame->isVisible());
    delete prompt;
    // This search is recursive, so no frameShadow may remain anywhere under the parent.
    QVERIFY(!parent->findChild<QFrame*>("frameShadow"));
}

void BorderlessWindowTest::windowWithoutParentLaysNoVeil() {
    BorderlessWindow window;
    // The veil is switched on, but with no parent there is nothing to lay it over.
    window.setOverlayEnabled(true);
    window.show();
    QVERIFY(window.isVisible());
    // A zero-delay timer fires inside exec's own event loop, so exec returns Accepted instead of
    // blocking the test.
    QTimer::singleShot(0, &window, &BorderlessWindow::accept);
    QCOMPARE(window.exec(), int(QDialog::Accepted));
    // The window must not lay the veil on itself in place of a missing parent.
    QVERIFY(!window.findChild<QFrame*>("frameShadow"));

    // A window with a parent but without the veil switched on lays none either.
    QWidget parent;
    BorderlessWindow child(&parent);
    child.show();
    QVERIFY(!parent.findChild<QFrame*>("frameShadow"));
}

void BorderlessWindowTest::dragStartsOnTheTitleWidgetOnly_data() {
    QTest::addColumn<bool>("onLabel");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<bool>("drags");
    // Rows: a press or a double click on bare title area drags; a press on the label on it does
    // not.
    QTest::newRow("press on the title's empty area") << false << false << true;
    QTest::newRow("double click on the title") << false << true << true;
    QTest::newRow("press on a label on the title") << true << false << false;
}

void BorderlessWindowTest::dragStartsOnTheTitleWidgetOnly() {
    QFETCH(bool, onLabel);
    QFETCH(bool, doubleClick);
    QFETCH(bool, drags);
    DragFixture fixture;
    fixture.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
    const QPoint start = fixture.window.pos();

    // The static_cast gives both branches of the conditional the same QWidget* type.
    QWidget* target = onLabel ? static_cast<QWidget*>(fixture.label) : fixture.title;
    const QPoint local = onLabel ? QPoint(20, 15) : QPoint(300, 40);
    const QPoint pressed = target->mapToGlobal(local);
    sendMouse(target, doubleClick ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, local);
    // The pointer moves 70 right and 40 down from the press point; a dragging window follows by
    // exactly that offset.
    sendMoveTo(&fixture.window, pressed + QPoint(70, 40));
    QCOMPARE(fixture.window.pos(), drags ? start + QPoint(70, 40) : start);

    // After the release the window no longer follows the pointer.
    const QPoint afterDrag = fixture.window.pos();
    // Released at the press point, with no buttons held afterwards.
    sendMouse(target, QEvent::MouseButtonRelease, target->mapFromGlobal(pressed), Qt::NoButton);
    // A further move to 120,90 from the press must leave the window where the drag left it.
    sendMoveTo(&fixture.window, pressed + QPoint(120, 90));
    QCOMPARE(fixture.window.pos(), afterDrag);
}

void BorderlessWindowTest::dragWaitsWhileThePointerIsOffEveryScreen() {
    DragFixture fixture;
    fixture.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
    const QPoint start = fixture.window.pos();
    const QPoint pressed = fixture.title->mapToGlobal(QPoint(300, 40));
    sendMouse(fixture.title, QEvent::MouseButtonPress, QPoint(300, 40));

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // 30 pixels above and to the left of the primary screen's available area.
    sendMoveTo(&fixture.window, QPoint(screen.left() - 30, screen.top() - 30));
    QCOMPARE(fixture.window.pos(), start);
    // A QRect's bottomRight is its last pixel inside, so adding 1,1 steps just outside.
    sendMoveTo(&fixture.window, screen.bottomRight() + QPoint(1, 1));
    QCOMPARE(fixture.window.pos(), start);

    // Back on the screen it jumps to keep the offset of the press; the edge counts.
    sendMoveTo(&fixture.window, screen.topLeft());
    // The expectation is measured from start, since neither off-screen move shifted the window.
    QCOMPARE(fixture.window.pos(), start + (screen.topLeft() - pressed));
}

void BorderlessWindowTest::everyWayOfClosingReportsOnce_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("expected");
    // Each way of closing must emit its outcome signal first and widgetClosed second, each exactly
    // once.
    const QStringList accepted{"accepted", "widgetClosed"};
    const QStringList rejected{"rejected", "widgetClosed"};
    QTest::newRow("accept") << "accept" << accepted;
    QTest::newRow("confirm button") << "confirm button" << accepted;
    QTest::newRow("reject") << "reject" << rejected;
    QTest::newRow("cancel button") << "cancel button" << rejected;
    QTest::newRow("Escape") << "Escape" << rejected;
    // A close request counts as a rejection, like Escape and the cancel button.
    QTest::newRow("close request") << "close" << rejected;
}

void BorderlessWindowTest::everyWayOfClosingReportsOnce() {
    QFETCH(QString, how);
    QFETCH(QStringList, expected);
    BorderlessWindow parent;
    parent.setGeometry(100, 100, 800, 600);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // Declared after parent so it is destroyed first; the other order would have the parent delete
    // an object that lives on the stack.
    TipsWindow prompt(&parent);
    QStringList seen;
    // The lambdas record signal names in the order emitted; seen outlives every connection made
    // here.
    connect(&prompt, &QDialog::accepted, [&seen] { seen << "accepted"; });
    connect(&prompt, &QDialog::rejected, [&seen] { seen << "rejected"; });
    connect(&prompt, &BorderlessWindow::widgetClosed, [&seen] { seen << "widgetClosed"; });
    prompt.setTips("Are you sure you want to exit the installation?", "Confirm", "Cancel", true);
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));

    if (how == "accept") {
        prompt.accept();
    } else if (how == "reject") {
        prompt.reject();
    } else if (how == "confirm button") {
        QTest::mouseClick(prompt.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    } else if (how == "cancel button") {
        QTest::mouseClick(prompt.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    } else if (how == "Escape") {
        QTest::keyClick(&prompt, Qt::Key_Escape);
    } else {
        // close returns true only when the window really closed, which a plain prompt allows.
        QVERIFY(prompt.close());
    }
    // Handles pending events so a signal emitted later than the call itself is also recorded
    // before the comparison.
    QCoreApplication::processEvents();
    QCOMPARE(seen, expected);
    QVERIFY(!prompt.isVisible());
}

void BorderlessWindowTest::aMainWindowHandsEveryCloseRequestToItsWayOut_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("reject") << "reject";
    QTest::newRow("close request") << "close";
}

// The window stays as it was: only its way out, once the events are out, lets it go.
void BorderlessWindowTest::aMainWindowHandsEveryCloseRequestToItsWayOut() {
    QFETCH(QString, how);
    BorderlessWindow window;
    // With this switched on, Escape, reject and close are each expected to become leaveRequested
    // alone, leaving the window open for its owner to decide.
    window.setLeavesThroughWayOut(true);
    window.setGeometry(100, 100, 400, 300);
    QStringList seen;
    connect(&window, &QDialog::rejected, [&seen] { seen << "rejected"; });
    connect(&window, &BorderlessWindow::widgetClosed, [&seen] { seen << "widgetClosed"; });
    connect(&window, &BorderlessWindow::leaveRequested, [&seen] { seen << "leaveRequested"; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    if (how == "Escape") {
        QTest::keyClick(&window, Qt::Key_Escape);
    } else if (how == "reject") {
        window.reject();
    } else {
        // close must return false because the request is refused.
        QVERIFY(!window.close());
    }
    QCoreApplication::processEvents();
    // Neither rejected nor widgetClosed may appear, even after pending events are handled.
    QCOMPARE(seen, QStringList{"leaveRequested"});
    QVERIFY(window.isVisible());
}

void BorderlessWindowTest::setTipsFillsAndShowsThePrompt_data() {
    QTest::addColumn<bool>("showCancel");
    QTest::newRow("with cancel") << true;
    QTest::newRow("without cancel") << false;
}

void BorderlessWindowTest::setTipsFillsAndShowsThePrompt() {
    QFETCH(bool, showCancel);
    BorderlessWindow parent;
    parent.setGeometry(100, 100, 800, 600);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    TipsWindow prompt(&parent);

    prompt.setTips("Please read and check Terms of Service and Privacy Policy first.", "OK", "No",
                   showCancel);
    // setTips alone is expected to show the prompt, and modally.
    QVERIFY(prompt.isVisible());
    QVERIFY(prompt.isModal());
    QCOMPARE(prompt.findChild<QLabel*>("labelTitle")->text(),
             QString("Please read and check Terms of Service and Privacy Policy first."));
    QCOMPARE(prompt.findChild<QPushButton*>("btnOk")->text(), QString("OK"));
    auto* cancel = prompt.findChild<QPushButton*>("btnCancel");
    QCOMPARE(cancel->text(), QString("No"));
    // The cancel button gets its text either way; only its visibility follows showCancel.
    QCOMPARE(cancel->isVisible(), showCancel);
    QVERIFY(prompt.findChild<QPushButton*>("btnOk")->isVisible());
    // Centred over the parent window.
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    // The two centres may differ by at most 2 pixels, x and y summed; the failure message prints
    // the offset.
    const QPoint offset = prompt.geometry().center() - parent.geometry().center();
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QString("off by %1, %2").arg(offset.x()).arg(offset.y())));
}

void BorderlessWindowTest::promptBringsBackItsParent_data() {
    QTest::addColumn<bool>("minimised");
    QTest::newRow("minimised parent") << true;
    QTest::newRow("hidden parent") << false;
}

void BorderlessWindowTest::promptBringsBackItsParent() {
    QFETCH(bool, minimised);
    BorderlessWindow parent;
    parent.setGeometry(100, 100, 800, 600);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // Both rows start from a parent the user cannot see, minimised in one and hidden in the other.
    if (minimised) {
        parent.showMinimized();
        QVERIFY(parent.isMinimized());
    } else {
        parent.hide();
    }
    TipsWindow prompt(&parent);
    prompt.setTips("Are you sure you want to exit the installation?", "Confirm", "Cancel", true);
    // Filling and showing the prompt must also restore the parent, visible and not minimised.
    QVERIFY(!parent.isMinimized());
    QVERIFY(parent.isVisible());
    QVERIFY(prompt.isVisible());
}

// QTEST_MAIN creates a QApplication, which the widgets and screens need, and runs the slots in
// declaration order.
QTEST_MAIN(BorderlessWindowTest)
#include "borderless_window_test.moc"
