#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/window.hpp"

namespace velmora::testing {

struct Event {
    std::string name;
    std::string message;
    bool operator==(const Event&) const = default;
};

// A window that keeps every event sent to it and counts the requests to close the splash
// screen.
class RecordingWindow : public CallingWindow {
public:
    void emit_event(std::string_view event, std::string_view message) override {
        events.push_back({std::string(event), std::string(message)});
    }
    void close_splashscreen() override { ++splash_closed; }

    std::vector<Event> events;
    int splash_closed = 0;
};

}  // namespace velmora::testing
