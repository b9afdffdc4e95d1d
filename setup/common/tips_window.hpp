#pragma once

#include <memory>

#include "common/borderless_window.hpp"

namespace Ui {
class TipsWindow;
}

// The installer's confirm prompt: a text, a confirm button and an optional cancel button,
// shown modal over its parent window with the veil.
class TipsWindow : public BorderlessWindow {
    Q_OBJECT

public:
    explicit TipsWindow(QWidget* parent = nullptr);
    ~TipsWindow() override;

    // Fills the prompt and shows it at once; the answer arrives through accepted/rejected and
    // widgetClosed.
    void setTips(const QString& text, const QString& confirmText, const QString& cancelText,
                 bool showCancel);

private:
    std::unique_ptr<Ui::TipsWindow> ui;
};
