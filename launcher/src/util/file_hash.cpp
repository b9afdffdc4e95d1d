#include "util/file_hash.hpp"

#include <fmt/format.h>
#include <xxhash.h>

#include <array>
#include <memory>

#include "util/file_io.hpp"

namespace velmora {

namespace {

constexpr std::size_t kReadSize = 12'288;

using HashState = std::unique_ptr<XXH64_state_t, decltype(&XXH64_freeState)>;

}  // namespace

Result<std::string> file_hash(const std::filesystem::path& path) {
    auto file = File::open(path, File::Mode::Read);
    if (!file) {
        return LauncherError::IOError(file.error());
    }
    HashState state(XXH64_createState(), &XXH64_freeState);
    XXH64_reset(state.get(), 0);
    std::array<char, kReadSize> buffer;
    for (;;) {
        const auto got = file->read(buffer);
        if (!got || *got == 0) {
            break;
        }
        XXH64_update(state.get(), buffer.data(), *got);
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
