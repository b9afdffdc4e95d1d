#include "util/file_hash.hpp"

#include <fmt/format.h>
#include <xxhash.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace velmora {

namespace {

constexpr std::size_t kReadSize = 12'288;
constexpr std::size_t kStreamBufferSize = 1 << 20;

using HashState = std::unique_ptr<XXH64_state_t, decltype(&XXH64_freeState)>;
using FilePtr = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

}  // namespace

Result<std::string> file_hash(const std::filesystem::path& path) {
    const FilePtr file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return LauncherError::IOError(std::error_code(errno, std::system_category()));
    }
    // Reads of 12,288 bytes from a stream that fetches a megabyte from the system at a time.
    std::vector<char> stream_buffer(kStreamBufferSize);
    std::setvbuf(file.get(), stream_buffer.data(), _IOFBF, stream_buffer.size());
    HashState state(XXH64_createState(), &XXH64_freeState);
    XXH64_reset(state.get(), 0);
    std::array<char, kReadSize> buffer;
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        XXH64_update(state.get(), buffer.data(), got);
    }
    if (std::ferror(file.get())) {
        return LauncherError::IOError(std::error_code(errno, std::system_category()));
    }
    return fmt::format("{:016x}", XXH64_digest(state.get()));
}

Result<bool> verify_file_hash(const std::filesystem::path& path, std::string_view expected) {
    auto hash = file_hash(path);
    if (!hash) {
        return std::move(hash).error();
    }
    return *hash == expected;
}

}  // namespace velmora
