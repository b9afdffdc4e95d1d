#pragma once

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/panic.hpp"

namespace velmora::log {

// Most to least severe.
enum class Level : std::uint8_t { Error = 1, Warn, Info, Debug, Trace };

// One log record as the facade hands it to the installed logger.
struct Record {
    Level level = Level::Debug;
    std::string_view target;
    const char* file = nullptr;  // null when the record has no source file
    std::uint32_t line = 0;      // 0 when the record has no line
    std::string_view message;
};

// True when the installed logger admits records of this level (false before init_logger).
bool enabled(Level level);
// Hands one record to the installed logger; dropped when none is installed.
void write(const Record& record);

// Sets the process-wide logger up once: folder/file_name, appended to, with the size rule and
// the fallbacks to the terminal. Never fails.
void init_logger(const std::filesystem::path& folder, std::string_view file_name, Level level,
                 bool terminal_only);

// Appends the one line of `record` ("[time level file:line] message\n") to `out`, stamped
// with the local time now, or with the local time of `at`.
void format_log_line(const Record& record, std::string& out);
void format_log_line(const Record& record, std::chrono::system_clock::time_point at,
                     std::string& out);

// The fatal-error report: logs "Launcher panic: \n <message>: <record>" at ERROR, target
// "Velmora", then calls `previous`.
void fatal_error_hook(const PanicInfo& info, const PanicHook& previous);

}  // namespace velmora::log

// Logging statements: VLOG_DEBUG("Velmora::util", "remove {}", path). The message is
// formatted only when the level is enabled.
#define VLOG_AT(level, target, ...)                                                          \
    do {                                                                                     \
        if (::velmora::log::enabled(level)) {                                                \
            const std::string velmora_log_message = fmt::format(__VA_ARGS__);                \
            ::velmora::log::write({level, target, __FILE__, __LINE__, velmora_log_message}); \
        }                                                                                    \
    } while (false)
#define VLOG_ERROR(target, ...) VLOG_AT(::velmora::log::Level::Error, target, __VA_ARGS__)
#define VLOG_WARN(target, ...) VLOG_AT(::velmora::log::Level::Warn, target, __VA_ARGS__)
#define VLOG_INFO(target, ...) VLOG_AT(::velmora::log::Level::Info, target, __VA_ARGS__)
#define VLOG_DEBUG(target, ...) VLOG_AT(::velmora::log::Level::Debug, target, __VA_ARGS__)
#define VLOG_TRACE(target, ...) VLOG_AT(::velmora::log::Level::Trace, target, __VA_ARGS__)
