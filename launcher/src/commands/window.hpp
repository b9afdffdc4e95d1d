#pragma once

#include <string>
#include <string_view>

namespace velmora {

// What a command may do with the window whose page called it. Implementations may be called
// from any thread; an event for a window that is gone is dropped.
class CallingWindow {
public:
    virtual ~CallingWindow() = default;

    // Sends `event` with the payload {"message": message} to the page's listeners.
    virtual void emit_event(std::string_view event, std::string_view message) = 0;
    // Closes a window labelled "splashscreen" when there is one and shows "main".
    virtual void close_splashscreen() = 0;
};

}  // namespace velmora
