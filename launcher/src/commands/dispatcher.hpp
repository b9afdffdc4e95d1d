#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/result.hpp"
#include "commands/app_state.hpp"
#include "commands/arguments.hpp"
#include "commands/task_runner.hpp"
#include "commands/window.hpp"

namespace velmora {

// What a command answers: a JSON value that resolves the call, or a rejection.
using Outcome = Result<nlohmann::ordered_json, Rejection>;

// Answers a call exactly once: `ok` true resolves it with the JSON text, false rejects it.
using Reply = std::function<void(bool ok, const std::string& value_json)>;

// One call from the page.
struct Call {
    std::string command;
    nlohmann::json args;  // the argument object
    std::shared_ptr<CallingWindow> window;
    Reply reply;
};

// The launcher's one entry point for page calls: finds the command by its exact name, reads its
// arguments and runs it at once or as a task, then answers the call.
void invoke_handler(const App& app, TaskRunner& runner, Call call);

}  // namespace velmora
