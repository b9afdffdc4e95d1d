#include "batch_interpreter.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/product_registration.hpp"
#include "common/required_names.hpp"
#include "common/setup_controller.hpp"
#include "install_folder.hpp"
#include "platform/current_executable.hpp"
#include "platform/detached_process.hpp"
#include "platform/link_safe_files.hpp"
#include "platform/named_mutex.hpp"
#include "platform/process_list.hpp"

namespace platform = velmora::platform;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBatchModeFlag = "--run-hidden-batch";
constexpr std::string_view kUninstallerName = "uninstall.exe";
// Far more than the batch needs, enough to name the line of a longer text that differs.
constexpr std::size_t kLargestBatchRead = 4096;

void logLine(const std::string& text) {
    std::fprintf(stderr, "batch: %s\n", text.c_str());
}

// The first line of `text` with its line feed, and `text` after it.
std::string_view takeLine(std::string_view& text) {
    const auto end = text.find('\n');
    const auto line = text.substr(0, end == std::string_view::npos ? end : end + 1);
    text.remove_prefix(line.size());
    return line;
}

// True when `file` lies in `folder` or below it.
bool liesIn(const fs::path& file, const fs::path& folder) {
    auto [in_folder, in_file] =
        std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return in_folder == folder.end() && in_file != file.end();
}

// Asks every other "uninstall.exe" whose file lies in `folder` to close, as taskkill without
// /F does; an uninstaller elsewhere is not ours to end.
std::error_code closeUninstallersIn(const fs::path& folder) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(folder.parent_path(), ec) / folder.filename();
    if (ec) {
        return ec;
    }
    const auto self = platform::current_process_id();
    std::vector<platform::ProcessEntry> processes;
    if (const auto error = platform::process_snapshot(processes)) {
        return error;
    }
    std::error_code first;
    for (const auto& process : processes) {
        if (process.name == kUninstallerName && process.pid != self && liesIn(process.exe, real)) {
            if (const auto failed = platform::ask_to_end(process.pid); failed && !first) {
                first = failed;
            }
        }
    }
    return first;
}

// Holds the setup programs' mutex in `lock`: the one that the uninstaller handed down, else one
// taken here, for a batch started by hand. False while another setup program holds it, which
// may be working in the folder. A mutex that cannot be made at all does not stop the batch, as
// it stops neither program.
bool holdSetupMutex(platform::NamedMutex& lock) {
    using platform::MutexScope;
    using platform::NamedMutex;
    auto error = NamedMutex::adopt(platform::inherited_handle(), velmora::setup::names::kSetupMutex,
                                   MutexScope::Machine, lock);
    if (error) {
        error = NamedMutex::create(velmora::setup::names::kSetupMutex, MutexScope::Machine, lock);
    }
    if (error) {
        logLine(std::string("cannot take the setup programs' lock: ") + error.message());
        return true;
    }
    if (lock.state() == NamedMutex::State::AlreadyExists) {
        logLine("refused: another setup program is running");
        return false;
    }
    return true;
}

// The batch's steps after its checks, run in order as cmd runs them, each reported when it
// fails; true when all succeeded.
bool runSteps(const fs::path& folder) {
    bool succeeded = true;
    const auto check = [&succeeded](const char* command, std::error_code result) {
        if (result) {
            logLine(std::string(command) + " failed: " + result.message());
            succeeded = false;
        }
    };
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::error_code entered;
    fs::current_path(folder.parent_path(), entered);
    check("CD", entered);
    check("taskkill", closeUninstallersIn(folder));
    const auto removal =
        removeProductFolder(QString::fromStdString(folder.string()), productName(), {});
    check("RD", removal.complete() ? std::error_code() : removal.left.front().reason);
    return succeeded;
}

}  // namespace

std::error_code startDelayDeleteBatch(const QString& file,
                                      std::optional<platform::NativeHandle> setupLock) {
    fs::path program;
    if (const auto error = platform::current_executable_path(program)) {
        return error;
    }
    std::error_code ec;
    const fs::path batch = fs::absolute(fs::path(file.toStdString()), ec);
    if (ec) {
        return ec;
    }
    platform::ProcessId started = 0;
    return platform::start_hidden({program, {}, {std::string(kBatchModeFlag), batch.string()}, {}},
                                  setupLock, started);
}

std::optional<std::string> batchRefusal(std::string_view text) {
    const QByteArray batchText = delayDeleteBatchText();
    std::string_view batch(batchText.constData(), static_cast<std::size_t>(batchText.size()));
    for (int number = 1; !text.empty() || !batch.empty(); ++number) {
        const auto line = takeLine(text);
        if (line != takeLine(batch)) {
            const auto shown =
                line.empty() ? std::string_view("(missing)") : line.substr(0, line.find('\n'));
            return "refused line " + std::to_string(number) + ": " + std::string(shown);
        }
    }
    return std::nullopt;
}

std::optional<int> runBatchMode(int argc, char** argv) {
    if (argc < 2 || argv[1] != kBatchModeFlag) {
        return std::nullopt;
    }
    if (argc != 3) {
        logLine("usage: " + std::string(kBatchModeFlag) + " <file>");
        return 2;
    }
    std::error_code ec;
    const fs::path file = fs::absolute(argv[2], ec);
    std::string text;
    if (!ec) {
        ec = platform::read_regular_file(file, kLargestBatchRead, text);
    }
    if (ec) {
        logLine("cannot read " + std::string(argv[2]) + ": " + ec.message());
        return 1;
    }
    if (const auto refusal = batchRefusal(text)) {
        logLine(*refusal);
        return 1;
    }
    // %~dp0: the batch's own folder, the one it deletes.
    const fs::path folder = file.parent_path();
    if (!isProductFolder(QString::fromStdString(folder.string()), productName())) {
        logLine("refused folder " + folder.string() + ": not the product's folder");
        return 1;
    }
    platform::NamedMutex lock;
    if (!holdSetupMutex(lock)) {
        return 1;
    }
    return runSteps(folder) ? 0 : 1;
}
