#include "base/file_io.hpp"

#include <atomic>
#include <string>
#include <utility>

#include "platform/process_list.hpp"

namespace velmora {

namespace {

// A name for a new file beside `path` that no other writer of this or another process picks.
std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    return path.parent_path() /
           ("." + path.filename().string() + "." + std::to_string(platform::current_process_id()) +
            "." + std::to_string(counter.fetch_add(1)) + ".tmp");
}

// Writes `bytes` into `file`, forces them to the disk and closes it.
std::error_code write_and_sync(File file, std::string_view bytes) {
    if (const auto error = file.write(bytes)) {
        return error;
    }
    return file.sync();
}

// Forces a rename inside `folder` to the disk.
std::error_code sync_folder(const std::filesystem::path& folder) {
    File dir;
    if (const auto error = File::open(folder.empty() ? "." : folder, File::Mode::Read, dir)) {
        return error;
    }
    return dir.sync();
}

}  // namespace

Result<File, std::error_code> open_file(const std::filesystem::path& path, File::Mode mode) {
    File file;
    if (const auto error = File::open(path, mode, file)) {
        return error;
    }
    return file;
}

Result<std::string, std::error_code> read_file(const std::filesystem::path& path) {
    std::string content;
    if (const auto error = platform::read_whole_file(path, content)) {
        return error;
    }
    return content;
}

std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path temporary = temporary_sibling(path);
    File file;
    if (const auto error = File::open(temporary, File::Mode::Create, file)) {
        return error;
    }
    std::error_code error = write_and_sync(std::move(file), bytes);
    if (!error) {
        std::filesystem::rename(temporary, path, error);
    }
    if (error) {
        std::error_code ignored;  // the error that counts is the one above
        std::filesystem::remove(temporary, ignored);
        return error;
    }
    return sync_folder(path.parent_path());
}

}  // namespace velmora
