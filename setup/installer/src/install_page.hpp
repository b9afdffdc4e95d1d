#pragma once

#include <QString>
#include <QWidget>
#include <memory>

namespace Ui {
class InstallPage;
}

// The first page: the terms and privacy links with their box, the "Install Now" button and the
// custom-install panel with the install folder and the space labels. It owns the install path.
class InstallPage : public QWidget {
    Q_OBJECT

public:
    explicit InstallPage(QWidget* parent = nullptr);
    ~InstallPage() override;

    // The install folder as normalised by setInstallPath; the default one when the line was
    // cleared or named no folder.
    QString installPath() const { return m_installPath; }
    // Stores and shows the normalised folder; refreshes the free space and returns true when the
    // path given is a valid install path.
    bool setInstallPath(const QString& path);
    void setRequiredSpace(qint64 bytes);
    // Closes the custom-install toggle, as it is on a fresh page.
    void resetCustomInstall();

signals:
    void showMoreClicked(bool checked);
    void startSetup(bool licenseEnabled);

private slots:
    void onBtnShowMoreClicked(bool checked);
    void onBtnChangePathClicked();
    void onBtnStartClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLinks();
    void recordShortId();
    QString firstInstallPath() const;

    std::unique_ptr<Ui::InstallPage> ui;
    QString m_installPath;
    qint64 m_requiredSpace = 0;
};
