#pragma once

#include <QWidget>

namespace Ui {
class InstallingPage;
}

// The progress page: the bar over the background picture.
class InstallingPage : public QWidget {
    Q_OBJECT

public:
    explicit InstallingPage(QWidget* parent = nullptr);
    ~InstallingPage() override;

    // Sets the bar; a value outside 0..100 leaves it as it is.
    void setProgress(int value);

private:
    Ui::InstallingPage* ui;
};
