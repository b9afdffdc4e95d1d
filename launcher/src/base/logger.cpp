#include "base/logger.hpp"

#include <fmt/chrono.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

#include "base/console.hpp"
#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/text.hpp"
#include "platform/ascii_case.hpp"
#include "platform/link_safe_removal.hpp"

namespace velmora::log {

namespace {

constexpr std::size_t kMaxLogLines = 10'000;

// Installed once and never destroyed, so code running during process exit can still log.
std::atomic<spdlog::logger*> g_logger{nullptr};

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::Error:
            return spdlog::level::err;
        case Level::Warn:
            return spdlog::level::warn;
        case Level::Info:
            return spdlog::level::info;
        case Level::Debug:
            return spdlog::level::debug;
        case Level::Trace:
            return spdlog::level::trace;
    }
    return spdlog::level::err;
}

Level from_spdlog(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
            return Level::Trace;
        case spdlog::level::debug:
            return Level::Debug;
        case spdlog::level::info:
            return Level::Info;
        case spdlog::level::warn:
            return Level::Warn;
        default:
            return Level::Error;
    }
}

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
    }
    return "ERROR";
}

// Renders every record through format_log_line, so each sink writes one whole line at once.
class LineFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        const Record record{from_spdlog(msg.level),
                            {},
                            msg.source.filename,
                            static_cast<std::uint32_t>(msg.source.line),
                            std::string_view(msg.payload.data(), msg.payload.size())};
        std::string line;
        format_log_line(record, line);
        dest.append(line.data(), line.data() + line.size());
    }

    std::unique_ptr<spdlog::formatter> clone() const override {
        return std::make_unique<LineFormatter>();
    }
};

// Every "\n" ends a line; text after the last one is one more line.
std::size_t count_lines(std::string_view text) {
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// The whole file, or nothing when it is not a regular file or cannot be read.
std::optional<std::string> read_whole(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    auto text = read_file(path);
    if (!text) {
        return std::nullopt;
    }
    return std::move(text).value();
}

// Deletes an old log of more than kMaxLogLines lines; a log that cannot be read as UTF-8
// text, or deleted, stays as it is. The log's folder is reached from the one above it without
// following a link, so that a linked folder's file elsewhere is never deleted.
void apply_size_rule(const std::filesystem::path& folder, std::string_view file_name) {
    const std::optional<std::string> text = read_whole(folder / file_name);
    if (!text || !is_valid_utf8(*text) || count_lines(*text) <= kMaxLogLines) {
        return;
    }
    const std::filesystem::path above = folder.has_parent_path() ? folder.parent_path() : ".";
    (void)platform::remove_file_below(above, folder.filename() / file_name);
}

// Filter of the terminal fallback: VELMORA_LOG names a level; errors only when unset.
spdlog::level::level_enum terminal_level() {
    const char* value = std::getenv("VELMORA_LOG");
    if (value == nullptr) {
        return spdlog::level::err;
    }
    const std::string name = platform::ascii_lowercase(value);
    constexpr std::pair<std::string_view, spdlog::level::level_enum> kNames[] = {
        {"error", spdlog::level::err},   {"warn", spdlog::level::warn},
        {"info", spdlog::level::info},   {"debug", spdlog::level::debug},
        {"trace", spdlog::level::trace},
    };
    for (const auto& [known, level] : kNames) {
        if (name == known) {
            return level;
        }
    }
    return spdlog::level::err;
}

void install(spdlog::sink_ptr sink, spdlog::level::level_enum level) {
    sink->set_formatter(std::make_unique<LineFormatter>());
    auto* logger = new spdlog::logger("Velmora", std::move(sink));
    logger->set_level(level);
    logger->flush_on(spdlog::level::trace);  // every line reaches the output when it is logged
    logger->set_error_handler([](const std::string&) {});  // failed writes are not reported
    g_logger.store(logger, std::memory_order_release);
}

// Standard output, or the log file opened for appending; standard output after printing the
// reason when the file cannot be opened.
spdlog::sink_ptr choose_output(const std::filesystem::path& path, bool terminal_only) {
    if (terminal_only) {
        return std::make_shared<spdlog::sinks::stdout_sink_mt>();
    }
    try {
        return std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), false);
    } catch (const spdlog::spdlog_ex& e) {
        print_line(fmt::format("--->{}", e.what()));
        return std::make_shared<spdlog::sinks::stdout_sink_mt>();
    }
}

}  // namespace

bool enabled(Level level) {
    const spdlog::logger* logger = g_logger.load(std::memory_order_acquire);
    return logger != nullptr && logger->should_log(to_spdlog(level));
}

void write(const Record& record) {
    spdlog::logger* logger = g_logger.load(std::memory_order_acquire);
    if (logger == nullptr) {
        return;
    }
    logger->log(spdlog::source_loc{record.file, static_cast<int>(record.line), nullptr},
                to_spdlog(record.level),
                spdlog::string_view_t(record.message.data(), record.message.size()));
}

void init_logger(const std::filesystem::path& folder, std::string_view file_name, Level level,
                 bool terminal_only) {
    static std::mutex init_mutex;
    std::lock_guard lock(init_mutex);
    if (g_logger.load() != nullptr) {
        panic("The logger is already installed");
    }
    const std::filesystem::path path = folder / file_name;
    apply_size_rule(folder, file_name);

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        install(std::make_shared<spdlog::sinks::stderr_sink_mt>(), terminal_level());
        VLOG_ERROR("Velmora::logger",
                   "Failed to create log file!. Falling back to terminal logging only. {}",
                   ComponentError::from_os(ec).display);
        return;
    }
    // TRACE never reaches the log, whatever the caller asks for.
    install(choose_output(path, terminal_only), to_spdlog(std::min(level, Level::Debug)));
}

void format_log_line(const Record& record, std::chrono::system_clock::time_point at,
                     std::string& out) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
    const std::tm local = fmt::localtime(std::chrono::system_clock::to_time_t(at));
    fmt::format_to(std::back_inserter(out), "[{:%Y-%m-%d %H:%M:%S}.{:03} {} {}:{}] {}\n", local,
                   millis, level_name(record.level),
                   record.file != nullptr ? record.file : "unknown", record.line, record.message);
}

void format_log_line(const Record& record, std::string& out) {
    format_log_line(record, std::chrono::system_clock::now(), out);
}

void fatal_error_hook(const PanicInfo& info, const PanicHook& previous) {
    const std::string message = info.message.value_or(kPayloadNotText);
    const std::string message_field =
        info.message ? fmt::format("Some({})", *info.message) : std::string("None");
    VLOG_ERROR("Velmora",
               "Launcher panic: \n {}: PanicInfo {{ payload: Any {{ .. }}, message: {}, location: "
               "Location {{ file: {:?}, line: {}, col: {} }}, can_unwind: {} }}",
               message, message_field, std::string_view(info.location.file), info.location.line,
               info.location.column, info.can_unwind);
    if (previous) {
        previous(info);
    }
}

}  // namespace velmora::log
