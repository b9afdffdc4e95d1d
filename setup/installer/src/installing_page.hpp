#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class InstallingPage;
}

// The progress page: the bar over the background picture. Each time the install switches to
// the page, the bar starts empty until the install reports its first value.
class InstallingPage : public QWidget {
    Q_OBJECT

public:
    explicit InstallingPage(QWidget* parent = nullptr);
    ~InstallingPage() override;

    // Sets the bar; a value outside 0..100 leaves it as it is.
    void setProgress(int value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::InstallingPage> ui;
};
