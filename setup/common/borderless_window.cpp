/*
 * Implements the frameless dialog. A press on a title widget records the pointer's offset from the
 * frame, moves follow the pointer while it stays on some screen's available area, and release ends
 * the drag. Showing or executing first lays a lazily made veil over the parent. Close requests
 * take one of two paths set by m_leavesThroughWayOut: emit leaveRequested and keep the window, or
 * close and emit widgetClosed.
 */
#include "common/borderless_window.hpp"

#include <QApplication>
#include <QDesktopWidget>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>

namespace {

// Mouse tracking is set up once per process, by the first window painted (the main window).
bool mouseTrackingSetUp = false;

constexpr int kParentMargin = 10;

QPoint globalPosition(const QMouseEvent* event) {
    return event->screenPos().toPoint();
}

// A point on a task bar or between screens lies outside every available geometry.
bool onAvailableScreenArea(const QPoint& point) {
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [&point](const QScreen* screen) {
        return screen->availableGeometry().contains(point);
    });
}

}  // namespace

// Filtering its own events lets eventFilter see this window's first paint.
BorderlessWindow::BorderlessWindow(QWidget* parent) : QDialog(parent) {
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
    setAttribute(Qt::WA_TranslucentBackground);
    installEventFilter(this);
}

// After showOverlay the veil is a child of the parent; deleting it here also takes it off the
// parent.
BorderlessWindow::~BorderlessWindow() {
    delete m_overlayFrame;
}

void BorderlessWindow::setTitleWidgets(const QVector<QWidget*>& widgets) {
    m_titleWidgets = widgets;
}

void BorderlessWindow::setOverlayEnabled(bool enabled) {
    m_overlayEnabled = enabled;
}

QFrame* BorderlessWindow::overlayFrame() {
    if (!m_overlayFrame) {
        m_overlayFrame = new QFrame;
        m_overlayFrame->setObjectName("frameShadow");
        // Black at alpha 119 of 255 dims the parent without hiding it.
        m_overlayFrame->setStyleSheet("#frameShadow{background-color:rgba(0,0,0,119);}");
    }
    return m_overlayFrame;
}

void BorderlessWindow::showOverlay() {
    QWidget* parent = parentWidget();
    if (!parent || !m_overlayEnabled) {
        return;
    }
    QFrame* veil = overlayFrame();
    veil->setParent(parent);
    QRect area(0, 0, parent->width(), parent->height());
    // Example: a 500x400 BorderlessWindow parent gets a veil at (10,10) sized 480x380.
    if (qobject_cast<BorderlessWindow*>(parent)) {
        area.adjust(kParentMargin, kParentMargin, -kParentMargin, -kParentMargin);
    }
    veil->setGeometry(area);
    veil->raise();
    veil->show();
}

void BorderlessWindow::centerOnParent() {
    QWidget* reference = nativeParentWidget();
    if (!reference) {
        reference = QApplication::activeWindow();
    }
    if (!reference) {
        reference = QApplication::desktop();
    }
    // Offsets within the reference: a 300-wide window in an 800-wide reference gets x = 250, and a
    // wider window gets a negative x. mapToGlobal then turns them into screen coordinates for
    // move.
    const int x = (reference->width() - width()) / 2;
    const int y = (reference->height() - height()) / 2;
    setGeometry(x, y, width(), height());
    move(reference->mapToGlobal(QPoint(x, y)));
}

void BorderlessWindow::show() {
    showOverlay();
    QWidget::show();
}

int BorderlessWindow::exec() {
    showOverlay();
    return QDialog::exec();
}

void BorderlessWindow::accept() {
    QDialog::accept();
    emit widgetClosed();
}

void BorderlessWindow::setLeavesThroughWayOut(bool leaves) {
    m_leavesThroughWayOut = leaves;
}

// Escape lands here.
void BorderlessWindow::reject() {
    // The window stays open; the receiver of leaveRequested decides how to leave.
    if (m_leavesThroughWayOut) {
        emit leaveRequested();
        return;
    }
    QDialog::reject();
    // The close event that this sends reports widgetClosed.
    close();
}

// Alt+F4 and the system's close land here, through the window manager's close request.
void BorderlessWindow::closeEvent(QCloseEvent* event) {
    if (m_leavesThroughWayOut) {
        // Ignoring the event keeps the window open.
        event->ignore();
        emit leaveRequested();
        return;
    }
    QDialog::closeEvent(event);
    emit widgetClosed();
}

bool BorderlessWindow::eventFilter(QObject* watched, QEvent* event) {
    // The flag is shared by all instances, so later windows set no tracking of their own.
    if (event->type() == QEvent::Paint && !mouseTrackingSetUp) {
        mouseTrackingSetUp = true;
        setMouseTrackingRecursive(this, this);
    }
    return QDialog::eventFilter(watched, event);
}

void BorderlessWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint global = globalPosition(event);
        // The deepest widget counts: a label or button on a title widget does not drag.
        if (m_titleWidgets.contains(QApplication::widgetAt(global))) {
            m_dragging = true;
            // Example: a press at (300,120) on a frame whose top-left is (200,100) gives offset
            // (100,20), which each move subtracts from the pointer.
            m_dragOffset = global - frameGeometry().topLeft();
        }
    }
    QWidget::mousePressEvent(event);
}

void BorderlessWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is handled as a press, so it can start a drag too.
    mousePressEvent(event);
}

void BorderlessWindow::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) {
        const QPoint global = globalPosition(event);
        // Off every screen or onto a task bar the window waits for the pointer to come back.
        if (!onAvailableScreenArea(global)) {
            event->ignore();
            return;
        }
        move(global - m_dragOffset);
        event->accept();
    }
    QWidget::mouseMoveEvent(event);
}

void BorderlessWindow::mouseReleaseEvent(QMouseEvent* event) {
    // Any release ends the drag, whichever button.
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

// The frameless window has no size grip to place.
void BorderlessWindow::resizeEvent(QResizeEvent*) {}

void addDropShadow(BorderlessWindow* window, QWidget* widget) {
    auto* shadow = new QGraphicsDropShadowEffect(window);
    // Zero offset spreads the shadow evenly round the widget; alpha 51 of 255 keeps it faint.
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setBlurRadius(15);
    widget->setGraphicsEffect(shadow);
}

void setMouseTrackingRecursive(BorderlessWindow* window, QWidget* widget) {
    if (!widget) {
        return;
    }
    widget->setAttribute(Qt::WA_MouseTracking);
    for (QObject* child : widget->children()) {
        auto* childWidget = qobject_cast<QWidget*>(child);
        // qobject_cast accepts every QWidget subclass; the class-name test narrows it to plain
        // QWidget containers.
        if (childWidget && qstrcmp(child->metaObject()->className(), "QWidget") == 0) {
            childWidget->setAttribute(Qt::WA_MouseTracking);
            setMouseTrackingRecursive(window, childWidget);
        }
    }
}
