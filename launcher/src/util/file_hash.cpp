#include "util/file_hash.hpp"

#include <fmt/format.h>
#include <xxhash.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "util/file_io.hpp"

namespace velmora {

namespace {

constexpr std::size_t kReadSize = 12'288;
constexpr std::size_t kFillSize = 1 << 20;

using HashState = std::unique_ptr<XXH64_state_t, decltype(&XXH64_freeState)>;

}  // namespace

Result<std::string> file_hash(const std::filesystem::path& path) {
    auto file = File::open(path, File::Mode::Read);
    if (!file) {
        return LauncherError::IOError(file.error());
    }
    HashState state(XXH64_createState(), &XXH64_freeState);
    XXH64_reset(state.get(), 0);
    // The hash takes 12,288-byte reads from a buffer that one system call fills a megabyte at a
    // time, without copying them out of it.
    std::vector<char> buffer(kFillSize);
    for (;;) {
        const auto got = file->read(buffer);
        if (!got) {
            return LauncherError::IOError(got.error());
        }
        if (*got == 0) {
            break;
        }
        for (std::size_t at = 0; at < *got; at += kReadSize) {
            XXH64_update(state.get(), buffer.data() + at, std::min(kReadSize, *got - at));
        }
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
