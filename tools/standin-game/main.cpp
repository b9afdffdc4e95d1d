// A stand-in game client. It reports what it was started with, in two lines:
//   standard output: "started in <working folder> with <arguments>" ending in "\r\n";
//   standard error, at exit and without a line end:
//     "VELMORA_LOG=<value> -LAUNCHER=<value> exit <code>".
// "standin.txt" beside the executable may hold lines of key=value:
//   exit_code=<n>     the exit code (default 0);
//   sleep_ms=<n>      time to stay running between the two lines (default 0);
//   stderr_lines=<n>  lines "noise <i>" written to standard error before anything else.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::map<std::string, unsigned long> read_settings() {
    std::map<std::string, unsigned long> settings;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    std::ifstream in(self.parent_path() / "standin.txt");
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            settings[line.substr(0, equals)] = std::strtoul(line.c_str() + equals + 1, nullptr, 10);
        }
    }
    return settings;
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "<unset>";
}

void put(std::FILE* out, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

}  // namespace

int main(int argc, char** argv) {
    // Writes after the launcher has gone fail quietly instead of ending the game.
    signal(SIGPIPE, SIG_IGN);
    auto settings = read_settings();
    const auto code = static_cast<int>(settings["exit_code"]);

    for (unsigned long i = 0; i < settings["stderr_lines"]; ++i) {
        put(stderr, "noise " + std::to_string(i) + "\n");
    }
    std::string args;
    for (int i = 1; i < argc; ++i) {
        args += (i > 1 ? " " : "") + std::string(argv[i]);
    }
    std::error_code ec;
    put(stdout, "started in " + fs::current_path(ec).string() + " with " + args + "\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(settings["sleep_ms"]));
    put(stderr, "VELMORA_LOG=" + variable("VELMORA_LOG") + " -LAUNCHER=" + variable("-LAUNCHER") +
                    " exit " + std::to_string(code));
    return code;
}
