#include "delay_delete_batch.hpp"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/product_registration.hpp"
#include "install_folder.hpp"
#include "platform/current_executable.hpp"
#include "platform/detached_process.hpp"
#include "platform/link_safe_files.hpp"
#include "platform/named_mutex.hpp"
#include "platform/process_list.hpp"
#include "uninstaller_names.hpp"

namespace platform = velmora::platform;
namespace names = velmora::uninstaller::names;
namespace fs = std::filesystem;

namespace {

// Far more than the batch needs, enough to name the line of a longer text that differs.
constexpr std::size_t kLargestBatchRead = 4096;

fs::path pathOf(const QString& path) {
    return fs::path(path.toStdString());
}

QString textOf(const fs::path& path) {
    return QString::fromStdString(path.string());
}

void logLine(const std::string& text) {
    std::fprintf(stderr, "batch: %s\n", text.c_str());
}

SetupError selfDelete(const QString& where, std::errc cause) {
    return SetupError(SetupErrorKind::SelfDelete, where, std::make_error_code(cause));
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
        if (process.name == names::kUninstallerFile && process.pid != self &&
            liesIn(process.exe, real)) {
            if (const auto failed = platform::ask_to_end(process.pid); failed && !first) {
                first = failed;
            }
        }
    }
    return first;
}

// Holds the setup programs' mutex in `lock`: the one that the uninstaller handed down, else one
// taken here, for a batch started by hand. OtherSetupRunning while another setup program holds
// it, which may be working in the folder. A mutex that cannot be made at all does not stop the
// batch, as it stops neither program.
SetupResult<> holdSetupMutex(platform::NamedMutex& lock) {
    using platform::MutexScope;
    using platform::NamedMutex;
    auto error = NamedMutex::adopt(platform::inherited_handle(), names::kSetupMutex,
                                   MutexScope::Machine, lock);
    if (error) {
        error = NamedMutex::create(names::kSetupMutex, MutexScope::Machine, lock);
    }
    if (error) {
        logLine(std::string("cannot take the setup programs' lock: ") + error.message());
        return {};
    }
    if (lock.state() == NamedMutex::State::AlreadyExists) {
        return SetupError(SetupErrorKind::OtherSetupRunning);
    }
    return {};
}

// The batch's file, read as a regular file only, and checked against the batch's text; the
// folder that holds it, the one it deletes (%~dp0), must be the product's.
SetupResult<fs::path> checkedBatchFolder(const char* argument) {
    std::error_code ec;
    const fs::path file = fs::absolute(argument, ec);
    std::string text;
    if (!ec) {
        ec = platform::read_regular_file(file, kLargestBatchRead, text);
    }
    if (ec) {
        return SetupError(SetupErrorKind::BatchUnreadable, QString::fromLocal8Bit(argument), ec);
    }
    VELMORA_TRY(checkBatchText(text));
    const fs::path folder = file.parent_path();
    if (!isProductFolder(textOf(folder), productName())) {
        return SetupError(SetupErrorKind::NotProductFolder, textOf(folder));
    }
    return folder;
}

// The batch's steps after its checks, run in order as cmd runs them, each reported when it
// fails; the first failure, when any.
SetupResult<> runSteps(const fs::path& folder) {
    SetupResult<> outcome;
    const auto check = [&outcome](const char* command, std::error_code result) {
        if (result) {
            const SetupError failed(SetupErrorKind::BatchStepFailed, command, result);
            logLine(failed.debug());
            outcome = outcome ? SetupResult<>(failed) : outcome;
        }
    };
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::error_code entered;
    fs::current_path(folder.parent_path(), entered);
    check("CD", entered);
    check("taskkill", closeUninstallersIn(folder));
    const auto removal = removeProductFolder(textOf(folder), productName(), {});
    check("RD", !removal              ? removal.error().cause()
                : removal->complete() ? std::error_code()
                                      : removal->left.front().reason);
    return outcome;
}

}  // namespace

QString delayDeleteBatchPath(const QString& installPath, QChar separator) {
    QString folder = installPath;
    folder.replace(QLatin1Char('/'), separator);
    return folder + separator + QLatin1String(names::kDelayDeleteBatchFile);
}

QByteArray delayDeleteBatchText() {
    return QByteArrayLiteral(
        "@echo off\n"
        "TIMEOUT /T 1\n"
        "SET \"DEL_DIR=%~dp0\"\n"
        "CD /D \"%~dp0..\"\n"
        "taskkill /IM uninstall.exe\n"
        "RD /S /Q \"%DEL_DIR%\"\n");
}

SetupResult<QString> delayDeleteBatchFor(const QString& installPath, const QString& productName,
                                         QChar separator) {
    QString folder = installPath;
    folder.replace(QLatin1Char('/'), separator);
    if (!isProductFolder(folder, productName)) {
        return SetupError(SetupErrorKind::NotProductFolder, folder);
    }
    const QFileInfo info(folder);
    if (info.isSymLink()) {
        return selfDelete(folder, std::errc::too_many_symbolic_link_levels);
    }
    if (!info.isDir()) {
        return selfDelete(folder, std::errc::no_such_file_or_directory);
    }
    if (platform::is_mount_root(pathOf(folder))) {
        return selfDelete(folder, std::errc::cross_device_link);
    }
    return delayDeleteBatchPath(folder, separator);
}

SetupResult<> writeDelayDeleteBatchFile(const QString& file) {
    const fs::path path = pathOf(file);
    const std::string name = path.filename().string();
    const QByteArray text = delayDeleteBatchText();
    platform::LinkSafeFolder folder;
    platform::WriteFile out;
    std::error_code failed = platform::LinkSafeFolder::open(path.parent_path(), folder);
    failed = failed ? failed : folder.remove_file(name);
    failed = failed ? failed : folder.create_file(name, out);
    failed = failed ? failed : out.write(std::as_bytes(std::span(text.constData(), text.size())));
    failed = failed ? failed : out.close();
    if (failed) {
        return SetupError(SetupErrorKind::SelfDelete, file, failed);
    }
    return {};
}

SetupResult<> startDelayDeleteBatch(const QString& file,
                                    std::optional<platform::NativeHandle> setupLock) {
    fs::path program;
    std::error_code failed = platform::current_executable_path(program);
    const fs::path batch = failed ? fs::path() : fs::absolute(pathOf(file), failed);
    platform::ProcessId started = 0;
    if (!failed) {
        failed = platform::start_hidden(
            {program, {}, {std::string(names::kBatchModeFlag), batch.string()}, {}}, setupLock,
            started);
    }
    if (failed) {
        return SetupError(SetupErrorKind::SelfDelete, file, failed);
    }
    return {};
}

SetupResult<> checkBatchText(std::string_view text) {
    const QByteArray batchText = delayDeleteBatchText();
    std::string_view batch(batchText.constData(), static_cast<std::size_t>(batchText.size()));
    for (int number = 1; !text.empty() || !batch.empty(); ++number) {
        const auto line = takeLine(text);
        if (line != takeLine(batch)) {
            const auto shown =
                line.empty() ? std::string_view("(missing)") : line.substr(0, line.find('\n'));
            return SetupError(SetupErrorKind::BatchRefused,
                              QString::number(number) + QStringLiteral(": ") +
                                  QString::fromUtf8(shown.data(), int(shown.size())));
        }
    }
    return {};
}

bool isBatchCommandLine(int argc, char** argv) {
    return argc >= 2 && std::string_view(argv[1]) == names::kBatchModeFlag;
}

int runBatchMode(int argc, char** argv) {
    if (argc != 3) {
        logLine("usage: " + std::string(names::kBatchModeFlag) + " <file>");
        return 2;
    }
    const auto folder = checkedBatchFolder(argv[2]);
    platform::NamedMutex lock;
    auto result = folder ? holdSetupMutex(lock) : SetupResult<>(folder.error());
    if (result) {
        result = runSteps(*folder);
    } else {
        logLine(result.error().debug());
    }
    return result ? 0 : 1;
}
