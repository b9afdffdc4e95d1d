#include "controller.hpp"
#include "delay_delete_batch.hpp"

int main(int argc, char* argv[]) {
    // The self-delete batch runs in a hidden copy of this program.
    if (isBatchCommandLine(argc, argv)) {
        return runBatchMode(argc, argv);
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
