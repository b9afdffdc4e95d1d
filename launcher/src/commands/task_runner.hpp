#pragma once

#include <functional>

namespace velmora {

// Runs the asynchronous commands. Each task gets a thread of its own, so a long task (a running
// game, an extraction) never holds up another; nothing waits for or cancels a task.
class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    virtual void spawn(std::function<void()> task);
};

}  // namespace velmora
