/*
 * Runs each task on a new detached thread that nothing joins.
 */
#include "commands/task_runner.hpp"

#include <thread>

namespace velmora {

void TaskRunner::spawn(std::function<void()> task) {
    std::thread(std::move(task)).detach();
}

}  // namespace velmora
