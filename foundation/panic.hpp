#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#if __has_builtin(__builtin_COLUMN)
#define VELMORA_BUILTIN_COLUMN() __builtin_COLUMN()
#else
#define VELMORA_BUILTIN_COLUMN() 0u
#endif

namespace velmora {

// Where a fatal stop was raised. Filled from compiler built-ins so it works with both GCC 12
// and clang 14 (which cannot compile libstdc++'s std::source_location).
struct SourceLocation {
    const char* file = "unknown";
    std::uint32_t line = 0;
    std::uint32_t column = 0;

    static SourceLocation current(const char* file = __builtin_FILE(),
                                  std::uint32_t line = __builtin_LINE(),
                                  std::uint32_t column = VELMORA_BUILTIN_COLUMN()) {
        return {file, line, column};
    }
};

// A fatal stop as the report hook sees it. `message` is empty when the payload is not text.
struct PanicInfo {
    std::optional<std::string> message;
    SourceLocation location;
    bool can_unwind = true;
};

// What stands for the message of a fatal stop whose payload is not text.
inline constexpr const char* kPayloadNotText = "Payload is not a string";

using PanicHook = std::function<void(const PanicInfo&)>;

// Replaces the process-wide report hook and returns the one installed before. The initial
// hook writes the thread, the location and the message to standard error.
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);

// Thrown after the hook has reported a fatal stop; it ends the work in hand: a command's task
// (whose call is then rejected with `what()`), or the launcher when it reaches the main thread.
class Panic : public std::exception {
public:
    explicit Panic(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Reports a fatal stop through the hook without unwinding.
void report_panic(const PanicInfo& info);

// Reports a fatal stop with a fixed text through the hook, then throws Panic.
[[noreturn]] void panic(std::string message, SourceLocation location = SourceLocation::current());

// Routes uncaught exceptions (std::terminate) through the hook: text of std::exception
// payloads is reported, any other payload is not text.
void install_terminate_report();

}  // namespace velmora
