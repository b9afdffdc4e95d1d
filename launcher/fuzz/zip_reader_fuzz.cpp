// Opens the input as a ZIP archive and reads every entry to its end.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "unzip/zip_reader.hpp"

namespace {

using velmora::unzip::SharedFileReader;
using velmora::unzip::ZipArchive;

// Bounds the decoded bytes per entry, so that a small input declaring a huge entry stays fast.
constexpr std::uint64_t kMaxDecodedPerEntry = 4 * 1024 * 1024;

// The input as an unnamed in-memory file, opened through its /proc name.
SharedFileReader file_with(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("zip_reader_fuzz", MFD_CLOEXEC);
    if (fd < 0) {
        std::abort();
    }
    for (std::size_t done = 0; done < size;) {
        const ssize_t count = ::write(fd, data + done, size - done);
        if (count <= 0) {
            std::abort();
        }
        done += static_cast<std::size_t>(count);
    }
    auto reader = SharedFileReader::open("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    if (!reader) {
        std::abort();
    }
    return std::move(reader).value();
}

void read_to_end(const ZipArchive& archive, std::size_t index, std::vector<std::byte>& buffer) {
    auto reader = archive.open_entry(index);
    if (!reader) {
        return;
    }
    for (std::uint64_t decoded = 0; decoded < kMaxDecodedPerEntry;) {
        const auto count = reader->read(buffer);
        if (!count || *count == 0) {
            return;
        }
        decoded += *count;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto archive = ZipArchive::open(file_with(data, size));
    if (!archive) {
        return 0;
    }
    std::vector<std::byte> buffer(64 * 1024);
    for (std::size_t i = 0; i < archive->size(); ++i) {
        static_cast<void>(archive->entry(i).unix_mode());
        read_to_end(*archive, i, buffer);
    }
    return 0;
}
