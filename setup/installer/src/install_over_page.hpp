#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class InstallOverPage;
}

// The finished page with its "Open" button.
class InstallOverPage : public QWidget {
    Q_OBJECT

public:
    explicit InstallOverPage(QWidget* parent = nullptr);
    ~InstallOverPage() override;

signals:
    void btnRunClicked();

private:
    std::unique_ptr<Ui::InstallOverPage> ui;
};
