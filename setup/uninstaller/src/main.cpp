#include "batch_interpreter.hpp"
#include "controller.hpp"

int main(int argc, char* argv[]) {
    // The self-delete batch runs in a hidden copy of this program.
    if (const auto batchExit = runBatchMode(argc, argv)) {
        return *batchExit;
    }
    Controller controller;
    if (controller.isAlreadyRunning()) {
        return 0;
    }
    if (controller.init(argc, argv)) {
        controller.run();
    }
    return 0;
}
