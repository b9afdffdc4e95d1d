#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/owned_descriptor.hpp"

namespace velmora::platform {

// The system's identifier of a process, as process_snapshot() lists it.
using ProcessId = std::uint32_t;

// The reading end of a pipe, closed on destruction unless closed before.
class PipeEnd {
public:
    PipeEnd() = default;
    // Takes ownership of `handle`.
    explicit PipeEnd(NativeHandle handle) : handle_(handle) {}

    bool is_open() const { return handle_.valid(); }
    // Reads once into `buffer`; `got` is 0 at the pipe's end. An interrupted read is no error
    // and sets `interrupted` (nothing was read).
    [[nodiscard]] std::error_code read(std::span<char> buffer, std::size_t& got, bool& interrupted);
    void close();

private:
    friend std::error_code wait_readable(PipeEnd&, PipeEnd&, bool&, bool&);
    OwnedDescriptor handle_;
};

// Waits until one of the open pipes has data or has ended; sets the flag of each such pipe. A
// pipe that is closed is not waited on. An interruption returns with neither flag set.
[[nodiscard]] std::error_code wait_readable(PipeEnd& first, PipeEnd& second, bool& first_ready,
                                            bool& second_ready);

// How a process ended: its exit code, or the signal that killed it (Linux; 0 when none).
struct ExitStatus {
    std::uint32_t code = 0;
    int signal = 0;

    bool operator==(const ExitStatus&) const = default;
};

// A program to start: the variables in `env` are added to (or replace those of) the caller's
// own environment; with no working folder it starts in the caller's.
struct StartRequest {
    std::filesystem::path program;
    std::filesystem::path working_dir;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
};

// The handle under which a program that start_hidden started finds the handle it inherited
// (Linux: descriptor 3, the first after the standard three). A program started otherwise may
// find anything there, or nothing: it checks what it finds before trusting it.
NativeHandle inherited_handle();

// A started program with its standard output and standard error on pipes.
struct DetachedProcess {
    ProcessId id = 0;
    PipeEnd output;
    PipeEnd errors;
};

// Starts `request` detached from the caller (a session of its own on Linux, DETACHED_PROCESS on
// Windows: no console or terminal signal of the caller reaches it, and it outlives the caller),
// with standard input inherited and no other handle of the caller passed on.
[[nodiscard]] std::error_code start_detached(const StartRequest& request, DetachedProcess& out);

// Starts `request` detached as start_detached does, and hidden (no window on Windows): standard
// input reads nothing, standard output and error are the caller's, and `inherited`, if given,
// is the one other handle of the caller that it inherits, as inherited_handle(). `id` is the
// new process.
[[nodiscard]] std::error_code start_hidden(const StartRequest& request,
                                           std::optional<NativeHandle> inherited, ProcessId& id);

// Asks a process to end, as a plain `taskkill` does (SIGTERM on Linux): it may clean up first.
// A process that has ended already is no error.
[[nodiscard]] std::error_code ask_to_end(ProcessId id);

// Waits for the end of a process started by start_detached or start_hidden and reaps it.
[[nodiscard]] std::error_code wait_for_exit(ProcessId id, ExitStatus& out);

// The short name of a signal ("KILL"); empty when it has none.
std::string signal_name(int signal);

}  // namespace velmora::platform
