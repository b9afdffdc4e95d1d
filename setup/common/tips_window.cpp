/*
 * Builds the prompt from its form and fills it, bringing a minimised or hidden owner back before
 * showing the modal prompt centred over it.
 */
#include "common/tips_window.hpp"

#include "ui_tips_window.h"

TipsWindow::TipsWindow(QWidget* parent)
    : BorderlessWindow(parent), ui(std::make_unique<Ui::TipsWindow>()) {
    ui->setupUi(this);
    // OK and Cancel end the prompt as accepted or rejected.
    connect(ui->btnOk, &QPushButton::clicked, this, &TipsWindow::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TipsWindow::reject);
    setTitleWidgets({ui->frmBoard});
    addDropShadow(this, ui->frmBoard);
    setOverlayEnabled(true);
}

TipsWindow::~TipsWindow() = default;

void TipsWindow::setTips(const QString& text, const QString& confirmText, const QString& cancelText,
                         bool showCancel) {
    ui->btnCancel->setVisible(showCancel);
    QWidget* owner = nativeParentWidget();
    // The owner is restored first so that the prompt is centred over a visible window.
    if (owner && (owner->isMinimized() || owner->isHidden())) {
        owner->raise();
        owner->activateWindow();
        owner->showNormal();
    }
    ui->labelTitle->setText(text);
    ui->btnOk->setText(confirmText);
    ui->btnCancel->setText(cancelText);
    // The size is fitted to the new texts before centring, so that centring uses the final size.
    adjustSize();
    setModal(true);
    centerOnParent();
    show();
}
