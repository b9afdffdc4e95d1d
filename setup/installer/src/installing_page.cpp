#include "installing_page.hpp"

#include <QShowEvent>

#include "ui_installing_page.h"

InstallingPage::InstallingPage(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::InstallingPage>()) {
    ui->setupUi(this);
}

InstallingPage::~InstallingPage() = default;

void InstallingPage::setProgress(int value) {
    ui->progressBar->setValue(value);
}

void InstallingPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window coming back from the task bar is no new install.
    if (!event->spontaneous()) {
        ui->progressBar->setValue(0);
    }
}
