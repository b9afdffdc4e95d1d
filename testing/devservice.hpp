/*
 * Runs a node dev service as a child process for as long as the object lives. The constructor
 * spawns it with stdout on a pipe and takes the URL from the first line it prints. control() sends
 * HTTP requests to that URL with curl, and the destructor stops the child with SIGTERM and reaps
 * it.
 */
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace velmora::testing {

// One of tools/devservices' programs, run by node on a free port of 127.0.0.1 for as long as
// this object lives.
class DevService {
public:
    DevService(const std::string& script, std::vector<std::string> args) {
        // Port 0 lets the service choose a free port, which it then reports in its first line.
        args.insert(args.begin(),
                    {"node", VELMORA_SOURCE_DIR "/tools/devservices/" + script, "--port", "0"});
        // argv points into the strings of args and ends with nullptr, as posix_spawnp requires.
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) {
            // Without a pipe no child is started, so pid_ stays 0 and url_ stays empty.
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int spawned = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end before reading, so read_address reaches end of file
        // instead of blocking if the child exits without writing a line.
        close(out[1]);
        if (spawned != 0) {
            pid_ = 0;
        } else {
            url_ = read_address(out[0]);
        }
        close(out[0]);
    }
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;
    ~DevService() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    // "http://127.0.0.1:<port>", or empty when the service did not start.
    const std::string& url() const { return url_; }

    // One call to the service's control interface (url() + path); POST when a body is given.
    nlohmann::json control(const std::string& path,
                           const std::optional<nlohmann::json>& body = std::nullopt) const {
        CURL* curl = curl_easy_init();
        std::string reply;
        const std::string text = body ? body->dump() : std::string();
        const std::string url = url_ + path;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        if (body) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.c_str());
        }
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        // A failed transfer counts as a test failure, but the reply is still parsed; parsing
        // without exceptions turns an empty or invalid reply into a discarded value.
        EXPECT_EQ(code, CURLE_OK) << url;
        return nlohmann::json::parse(reply, nullptr, false);
    }

private:
    static size_t collect(char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    }

    // The service's first line: "listening <url>".
    static std::string read_address(int fd) {
        std::string line;
        char c = 0;
        // Reads one byte at a time so that nothing past the first newline is consumed.
        while (read(fd, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        constexpr std::string_view kPrefix = "listening ";
        return line.starts_with(kPrefix) ? line.substr(kPrefix.size()) : std::string();
    }

    pid_t pid_ = 0;
    std::string url_;
};

}  // namespace velmora::testing
