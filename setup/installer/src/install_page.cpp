/*
 * Drives the installer's first page. On construction it builds the terms and privacy links from
 * the configuration file, records the short identifier from the installer's name, and proposes a
 * first install folder. Every folder change goes through setInstallPath, whether typed, chosen in
 * a dialog or given by a caller; it normalises the folder, shows it and refreshes the free space.
 * The start and change-path buttons report an event. Clicks are passed on as the showMoreClicked
 * and startSetup signals, so the install itself is left to whoever listens.
 */
#include "install_page.hpp"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QUrl>
#include <QtMath>
#include <algorithm>

#include "build_settings.hpp"
#include "common/disk_info.hpp"
#include "common/event_tracking_report.hpp"
#include "common/required_names.hpp"
#include "install_path.hpp"
#include "install_records.hpp"
#include "installer_names.hpp"
#include "ui_install_page.h"

using namespace velmora::installer;

namespace {

// Binary units: free space is shown in whole gigabytes and the required space in whole megabytes,
// each rounded up.
constexpr double kGigabyte = 1073741824.0;
constexpr double kMegabyte = 1048576.0;

// The separator put before the product folder: this system's own.
const QChar kSeparator = QDir::separator();

// A value of the configuration file, its key matched without regard to letter case as the
// Windows INI reader does (the file writes "userproto" for "Proto/UserProto").
QString configValue(const QString& key) {
    // Opened afresh on every call; a missing file yields no keys and so an empty value.
    const QSettings config(QLatin1String(names::kConfigFile), QSettings::IniFormat);
    const QStringList keys = config.allKeys();
    const auto found = std::find_if(keys.begin(), keys.end(), [&key](const QString& candidate) {
        return candidate.compare(key, Qt::CaseInsensitive) == 0;
    });
    // When several keys differ only in case, the first one listed wins; no match gives an empty
    // string.
    return found == keys.end() ? QString() : config.value(*found).toString();
}

}  // namespace

InstallPage::InstallPage(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::InstallPage>()) {
    ui->setupUi(this);
    connect(ui->btnShowMore, &QPushButton::toggled, this, &InstallPage::onBtnShowMoreClicked);
    connect(ui->btnStart, &QPushButton::clicked, this, &InstallPage::onBtnStartClicked);
    connect(ui->btnChangePath, &QPushButton::clicked, this, &InstallPage::onBtnChangePathClicked);
    // Typed text is normalised once editing ends, so the line then shows the folder that will
    // really be used.
    connect(ui->lineEdit, &QLineEdit::editingFinished, this, [this] {
        qDebug() << "LineEdit:" << ui->lineEdit->text();
        setInstallPath(ui->lineEdit->text());
    });
    // The links and the short identifier need only the configuration file; the path comes last so
    // the space label shows the proposed folder before the page is sized.
    buildLinks();
    recordShortId();
    setInstallPath(firstInstallPath());
    ui->btnStart->adjustSize();
    adjustSize();
}

InstallPage::~InstallPage() = default;

// The links label: white text, the terms and privacy links in turquoise, opened by the
// desktop's handler for them.
void InstallPage::buildLinks() {
    QString terms = configValue(QLatin1String(names::kTermsKey));
    QString privacy = configValue(QLatin1String(names::kPrivacyKey));
    const QString userCentre = QString::fromUtf8(velmora::build::kUserCentreUrl);
    // An empty or absent configured link falls back to a page under the user-centre address from
    // the build settings.
    if (terms.isEmpty()) {
        terms = userCentre + "/#/agreement?agreement_id=71&section=2";
    }
    if (privacy.isEmpty()) {
        privacy = userCentre + "/#/agreement?agreement_id=71&section=3";
    }
    const QString text = QStringLiteral("<span style=\"color:#FFFFFF\">%1</span> ");
    const QString link = QStringLiteral(
        "<a href=\"%1\" style=\"cursor:hand; text-decoration: none; color:#24EFDF\">%2</a> ");
    ui->lblProto->setText(text.arg(tr("I've read and agreed to")) +
                          link.arg(terms, tr("Terms of Service")) + text.arg(tr(" and ")) +
                          link.arg(privacy, tr("Privacy Policy.")));
    connect(ui->lblProto, &QLabel::linkActivated, this,
            [](const QString& url) { QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode)); });
}

// A short identifier in the installer's file name is kept in the user's registry.
void InstallPage::recordShortId() {
    const auto shortId = shortIdFromFileName(QCoreApplication::applicationName());
    // Nothing reads the value back: one that cannot be written is only logged.
    if (shortId && !writeShortId(configValue(QLatin1String(names::kCompanyKey)),
                                 configValue(QLatin1String(names::kProductKey)), *shortId)) {
        qDebug() << "recordShortId: not written";
    }
}

// The folder of an earlier install, else the programs folder.
QString InstallPage::firstInstallPath() const {
    const QString earlier =
        uninstallEntryValueOrEmpty(QLatin1String(velmora::setup::names::kInstallPath));
    // The bare programs folder is returned here; setInstallPath appends the product folder, so
    // "C:\Program Files" ends as "C:/Program Files\Velmora".
    return earlier.isEmpty() ? expandEnvironment("%ProgramW6432%") : earlier;
}

bool InstallPage::setInstallPath(const QString& path) {
    // Used for text that names no folder, such as a cleared line or "\\": the product folder
    // inside the programs folder.
    const QString fallback =
        defaultInstallPath(expandEnvironment("%ProgramW6432%"), tr("Velmora"), kSeparator);
    // Stored and shown even when the path proves invalid below; in that case only the free-space
    // label keeps its previous text.
    m_installPath = normalizeInstallPath(path, tr("Velmora"), kSeparator, fallback);
    ui->lineEdit->setText(QDir::toNativeSeparators(m_installPath));
    if (!isValidInstallPath(path)) {
        return false;
    }
    // Validity above is judged on the text as given. Worked: 1610612736 free bytes are 1.5 GiB,
    // which rounds up to "Available Space:2GB".
    const qint64 free = DiskInfo::freeSpace(m_installPath, true);
    const auto gigabytes = static_cast<qint64>(qCeil(static_cast<double>(free) / kGigabyte));
    qDebug() << "freeSize:" << gigabytes;
    ui->labelFreeSpace->setText(
        QString("%1%2%3").arg(tr("Available Space:")).arg(gigabytes).arg("GB"));
    return true;
}

void InstallPage::setRequiredSpace(qint64 bytes) {
    // Kept on the page while the label rounds up: 1500000 bytes, about 1.43 MiB, show as "Required
    // Space:2MB".
    m_requiredSpace = bytes;
    const auto megabytes = static_cast<qint64>(qCeil(static_cast<double>(bytes) / kMegabyte));
    ui->labelNeedSpace->setText(
        QString("%1%2%3").arg(tr("Required Space:")).arg(megabytes).arg("MB"));
}

void InstallPage::resetCustomInstall() {
    // If the toggle was checked, unchecking emits toggled, so listeners also receive
    // showMoreClicked(false).
    ui->btnShowMore->setChecked(false);
}

void InstallPage::onBtnShowMoreClicked(bool checked) {
    emit showMoreClicked(checked);
}

void InstallPage::onBtnChangePathClicked() {
    reportEvent(QLatin1String(names::kClickChangePath.id),
                QLatin1String(names::kClickChangePath.content));
    // Opens at the folder currently shown; a cancelled dialog returns an empty string, which
    // leaves the path unchanged.
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Select the installation path"), ui->lineEdit->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!folder.isEmpty()) {
        setInstallPath(folder);
    }
}

void InstallPage::onBtnStartClicked() {
    reportEvent(QLatin1String(names::kClickInstall.id),
                QLatin1String(names::kClickInstall.content));
    qDebug() << "onBtnStartClicked";
    // The box's state goes out as licenseEnabled; the page itself does not hold back the start
    // when the box is unchecked.
    emit startSetup(ui->checkBox->isChecked());
}

// The links wrap in the room left between the box and the toggle.
void InstallPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Recomputed on every show, after the base class has handled the event. Worked: a 600 px bar
    // with a 20 px box, a 100 px toggle and 6 px spacing leaves 468 px for the label.
    const int spacing = ui->wgtBottom->layout()->spacing();
    ui->lblProto->setFixedWidth(ui->wgtBottom->width() - ui->checkBox->width() -
                                ui->btnShowMore->width() - 2 * spacing);
}
