/*
 * The three pages the window stacks. Each builds its widgets from its generated form. The
 * confirmation and closing pages pass their buttons' clicks on as signals of their own, which the
 * window connects to its steps.
 */
#include "pages.hpp"

#include "ui_uninstall_over_page.h"
#include "ui_uninstall_page.h"
#include "ui_uninstalling_page.h"

UnInstallPage::UnInstallPage(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::UnInstallPage>()) {
    ui->setupUi(this);
    // Cancel and Uninstall go out as the page's own signals, so the window connects to the page
    // and never reaches into its form.
    connect(ui->btnCancel, &QPushButton::clicked, this, &UnInstallPage::cancel);
    connect(ui->btnUninstall, &QPushButton::clicked, this, &UnInstallPage::uninstall);
}

UnInstallPage::~UnInstallPage() = default;

UnInstallingPage::UnInstallingPage(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::UnInstallingPage>()) {
    ui->setupUi(this);
}

UnInstallingPage::~UnInstallingPage() = default;

void UnInstallingPage::setProgress(int value) {
    ui->progressBar->setValue(value);
}

UnInstallOverPage::UnInstallOverPage(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::UnInstallOverPage>()) {
    ui->setupUi(this);
    connect(ui->btnUninstalloverFinished, &QPushButton::clicked, this, &UnInstallOverPage::finish);
}

UnInstallOverPage::~UnInstallOverPage() = default;

// Overwrites the form's finished texts. The window calls this only when the report lists something
// left, so a complete removal keeps them.
void UnInstallOverPage::showIncomplete(bool nothingRemoved) {
    ui->lbl_uninstallover_tip1->setText(tr("Uninstallation Incomplete"));
    ui->lbl_uninstallover_tip2->setText(nothingRemoved ? tr("Nothing was removed.")
                                                       : tr("Some of Velmora stayed in place."));
    ui->btnUninstalloverFinished->setText(tr("Close"));
}
