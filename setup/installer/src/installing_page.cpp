#include "installing_page.hpp"

#include "ui_installing_page.h"

InstallingPage::InstallingPage(QWidget* parent) : QWidget(parent), ui(new Ui::InstallingPage) {
    ui->setupUi(this);
}

InstallingPage::~InstallingPage() {
    delete ui;
}

void InstallingPage::setProgress(int value) {
    ui->progressBar->setValue(value);
}
