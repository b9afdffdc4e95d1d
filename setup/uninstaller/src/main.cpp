#include "controller.hpp"
#include "platform/hidden_batch.hpp"

int main(int argc, char* argv[]) {
    // The self-delete batch runs in a hidden copy of this program (Linux).
    if (const auto batchExit = velmora::platform::run_batch_mode(argc, argv)) {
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
