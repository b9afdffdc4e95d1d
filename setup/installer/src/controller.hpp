#pragma once

#include "common/setup_controller.hpp"

// The installer's start-up: one installer at a time, the application with its translation and
// font, and the one main window until it asks to quit.
class Controller : public SetupController {
    Q_OBJECT

public:
    Controller();

    bool init(int& argc, char** argv) override;
    void run() override;

private slots:
    void onExit();
};
