/*
 * Keeps one process-wide report hook behind a mutex, starting as a writer to standard error, and
 * routes fatal stops through it. panic reports and then throws Panic, while the terminate handler
 * reports any uncaught exception other than Panic and exits with 101. take_panic_hook swaps the
 * default hook back in under the same lock.
 */
#include "foundation/panic.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace velmora {

namespace {

void default_report(const PanicInfo& info) {
    const std::string text =
        fmt::format("thread panicked at {}:{}:{}:\n{}\n", info.location.file, info.location.line,
                    info.location.column, info.message.value_or("Box<dyn Any>"));
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}

PanicHook& hook_slot() {
    static PanicHook hook = default_report;
    return hook;
}

}  // namespace

void report_panic(const PanicInfo& info) {
    // The hook is copied under the lock and called after the lock is released, so a hook that sets
    // a hook or reports again does not deadlock.
    PanicHook hook;
    {
        std::lock_guard lock(hook_mutex());
        hook = hook_slot();
    }
    if (hook) {
        hook(info);
    }
}

PanicHook take_panic_hook() {
    std::lock_guard lock(hook_mutex());
    PanicHook previous = std::move(hook_slot());
    hook_slot() = default_report;
    return previous;
}

void set_panic_hook(PanicHook hook) {
    std::lock_guard lock(hook_mutex());
    hook_slot() = std::move(hook);
}

void panic(std::string message, SourceLocation location) {
    // The message is copied into the report before it is moved into the thrown Panic, so these two
    // steps must stay in this order.
    report_panic(PanicInfo{message, location, true});
    throw Panic(std::move(message));
}

void install_terminate_report() {
    std::set_terminate([] {
        PanicInfo info{std::nullopt, {}, false};
        if (const auto current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const Panic&) {
                std::_Exit(101);  // already reported where it was raised
            } catch (const std::exception& e) {
                info.message = e.what();
            } catch (...) {
            }
        }
        report_panic(info);
        std::_Exit(101);
    });
}

}  // namespace velmora
