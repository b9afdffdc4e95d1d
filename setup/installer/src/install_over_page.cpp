/*
 * Finished page of the installer, whose button click is passed on unchanged as the page's
 * btnRunClicked signal.
 */
#include "install_over_page.hpp"

#include "ui_install_over_page.h"

InstallOverPage::InstallOverPage(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::InstallOverPage>()) {
    ui->setupUi(this);
    connect(ui->btnRun, &QPushButton::clicked, this, &InstallOverPage::btnRunClicked);
}

InstallOverPage::~InstallOverPage() = default;
