/*
 * Runs the installer only when no other instance runs and initialisation succeeds; returns 0.
 */
#include "controller.hpp"

int main(int argc, char* argv[]) {
    Controller controller;
    if (!controller.isAlreadyRunning() && controller.init(argc, argv)) {
        controller.run();
    }
    return 0;
}
