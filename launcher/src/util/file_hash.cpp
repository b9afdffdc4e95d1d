#include "util/file_hash.hpp"

#include <fmt/format.h>
#include <xxhash.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "base/file_io.hpp"
#include "base/result.hpp"

namespace velmora {

namespace {

constexpr std::size_t kReadSize = 12'288;
constexpr std::size_t kFillSize = 1 << 20;
constexpr auto kWholeFile = std::numeric_limits<std::uint64_t>::max();

using HashState = std::unique_ptr<XXH64_state_t, decltype(&XXH64_freeState)>;

}  // namespace

Result<std::string> file_hash(const std::filesystem::path& path) {
    auto file = open_file(path, File::Mode::Read);
    if (!file) {
        return LauncherError::IOError(file.error());
    }
    return file_hash(*file);
}

Result<std::string> file_hash(File& file, const FileGrowth* growth) {
    // How far the file may be read: to its end once no writer is at work, else as far as the
    // writer has written.
    const auto readable_after = [growth](std::uint64_t known) {
        return growth ? growth->wait_beyond(known).value_or(kWholeFile) : kWholeFile;
    };
    std::uint64_t readable = readable_after(0);
    HashState state(XXH64_createState(), &XXH64_freeState);
    XXH64_reset(state.get(), 0);
    // The hash takes 12,288-byte reads from a buffer that one system call fills a megabyte at a
    // time, without copying them out of it.
    std::vector<char> buffer(kFillSize);
    std::uint64_t consumed = 0;
    for (;;) {
        if (consumed == readable) {
            readable = readable_after(consumed);
            continue;
        }
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kFillSize, readable - consumed));
        std::size_t got = 0;
        if (const auto error = file.read({buffer.data(), wanted}, got)) {
            return LauncherError::IOError(error);
        }
        if (got == 0) {
            break;
        }
        consumed += got;
        for (std::size_t at = 0; at < got; at += kReadSize) {
            XXH64_update(state.get(), buffer.data() + at, std::min(kReadSize, got - at));
        }
    }
    return fmt::format("{:016x}", XXH64_digest(state.get()));
}

Result<bool> verify_file_hash(File& file, std::string_view expected, const FileGrowth* growth) {
    auto hash = file_hash(file, growth);
    VELMORA_TRY(hash);
    return *hash == expected;
}

}  // namespace velmora
