#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class UnInstallPage;
class UnInstallingPage;
class UnInstallOverPage;
}  // namespace Ui

// The confirmation page: Cancel or Confirm the removal.
class UnInstallPage : public QWidget {
    Q_OBJECT

public:
    explicit UnInstallPage(QWidget* parent = nullptr);
    ~UnInstallPage() override;

signals:
    void cancel();
    void uninstall();

private:
    std::unique_ptr<Ui::UnInstallPage> ui;
};

// The progress page shown while the removal runs.
class UnInstallingPage : public QWidget {
    Q_OBJECT

public:
    explicit UnInstallingPage(QWidget* parent = nullptr);
    ~UnInstallingPage() override;

    void setProgress(int value);

private:
    std::unique_ptr<Ui::UnInstallingPage> ui;
};

// The closing page after the removal: Complete.
class UnInstallOverPage : public QWidget {
    Q_OBJECT

public:
    explicit UnInstallOverPage(QWidget* parent = nullptr);
    ~UnInstallOverPage() override;

    // The page after a removal that left something of the product, or nothing removed: it
    // says so, and its button closes.
    void showIncomplete(bool nothingRemoved);

signals:
    void finish();

private:
    std::unique_ptr<Ui::UnInstallOverPage> ui;
};
