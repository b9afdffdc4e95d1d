#pragma once

#include <QDialog>
#include <QPoint>
#include <QVector>

class QFrame;

// Frameless, translucent dialog base of the setup programs' windows: dragged by its title
// widgets, able to veil the window that opened it, and reporting every way of closing once
// through widgetClosed. A program's main window instead hands every close request to its own
// way out (see setLeavesThroughWayOut).
class BorderlessWindow : public QDialog {
    Q_OBJECT

public:
    explicit BorderlessWindow(QWidget* parent = nullptr);
    ~BorderlessWindow() override;

    // The widgets whose empty area starts a drag; a child lying on one of them does not.
    void setTitleWidgets(const QVector<QWidget*>& widgets);
    // Whether showing this window lays the veil over its parent.
    void setOverlayEnabled(bool enabled);
    // The veil, created on first use; it lives as long as this window.
    QFrame* overlayFrame();
    // Lays the veil over the parent; over a BorderlessWindow parent it leaves out the parent's
    // transparent 10-pixel margin.
    void showOverlay();
    // Centres the window in its native parent, else the active window, else the desktop.
    void centerOnParent();
    // With `leaves` on, a close request (Escape, Alt+F4, the system's close) does not close the
    // window but emits leaveRequested, so that the program leaves through its one way out,
    // which sends the pending events before it lets the window go.
    void setLeavesThroughWayOut(bool leaves);

signals:
    void widgetClosed();
    // A close request reached a window that leaves through its way out; the window stays.
    void leaveRequested();

public slots:
    int exec() override;
    void accept() override;
    void reject() override;
    // Hides QWidget::show: lays the veil first. A call through a QWidget pointer lays none.
    void show();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPoint m_dragOffset;
    bool m_overlayEnabled = false;
    bool m_dragging = false;
    bool m_leavesThroughWayOut = false;
    QFrame* m_overlayFrame = nullptr;
    QVector<QWidget*> m_titleWidgets;
};

// Gives widget the windows' soft shadow; the effect belongs to window.
void addDropShadow(BorderlessWindow* window, QWidget* widget);

// Turns on mouse tracking for widget and, recursively, for its children of the exact class
// QWidget; other children are left alone and not searched.
void setMouseTrackingRecursive(BorderlessWindow* window, QWidget* widget);
