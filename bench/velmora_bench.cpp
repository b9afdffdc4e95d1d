// Runs exactly one of the launcher's package operations per call, so that a benchmark can time
// it and measure its peak memory from outside. The folders are the launcher's own: the install
// base named by $XDG_CONFIG_HOME/elauncher/.install_path.txt.
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

#include "async_client/downloader.hpp"
#include "commands/unpack_package.hpp"
#include "profile/profile.hpp"
#include "util/file_hash.hpp"
#include "util/progress.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: velmora_bench download <url> <length> <hash> <version>  (prints its seconds)\n"
    "       velmora_bench extract <archive-version>  (prints its seconds)\n"
    "       velmora_bench hash <file>\n";

std::optional<std::uint64_t> parse_length(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

int report(const velmora::Result<void>& outcome) {
    if (outcome) {
        return 0;
    }
    fmt::print(stderr, "velmora_bench: {}\n", outcome.error().display());
    return 1;
}

void print_seconds_since(std::chrono::steady_clock::time_point start) {
    fmt::print("{:.3f}\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

int download(std::span<char*> args) {
    const auto length = parse_length(args[1]);
    if (!length) {
        fmt::print(stderr, "velmora_bench: not a length: {}\n", args[1]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    auto chunks =
        velmora::download_package(velmora::ProgressTracker(), args[0], *length, args[2], args[3]);
    if (!chunks) {
        return report(std::move(chunks).error());
    }
    // What the launcher's command waits for; work left to the background (the space of the
    // removed chunk files coming back) is not counted, as the player does not wait for it.
    print_seconds_since(start);
    return 0;
}

// Prints the seconds of the extraction itself: the launcher has long started when it runs.
int extract(std::span<char*> args) {
    velmora::Profile profile;
    profile.name = velmora::kProductName;
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = velmora::run_unzip_blocking(profile, args[0], velmora::ProgressTracker());
    if (!outcome) {
        return report(outcome);
    }
    print_seconds_since(start);
    return 0;
}

int hash(std::span<char*> args) {
    auto text = velmora::file_hash(args[0]);
    if (!text) {
        return report(std::move(text).error());
    }
    fmt::print("{}\n", *text);
    return 0;
}

struct Command {
    std::string_view name;
    std::size_t arg_count;
    int (*run)(std::span<char*>);
};

constexpr Command kCommands[] = {
    {"download", 4, download},
    {"extract", 1, extract},
    {"hash", 1, hash},
};

}  // namespace

int main(int argc, char** argv) {
    const std::span<char*> args(argv, static_cast<std::size_t>(argc));
    for (const auto& command : kCommands) {
        if (args.size() == command.arg_count + 2 && args[1] == command.name) {
            return command.run(args.subspan(2));
        }
    }
    std::fputs(kUsage.data(), stderr);
    return 2;
}
