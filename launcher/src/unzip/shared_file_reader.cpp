/*
 * Implements the shared reader. The open file sits in a shared_ptr to a const File, and each copy
 * holds only its own position and cached length. Every read goes through read_at at that position,
 * so no shared state moves.
 */
#include "unzip/shared_file_reader.hpp"

#include <utility>

#include "foundation/panic.hpp"

namespace velmora::unzip {

SharedFileReader::SharedFileReader(platform::File file)
    : file_(std::make_shared<const platform::File>(std::move(file))) {}

Result<SharedFileReader, std::error_code> SharedFileReader::open(
    const std::filesystem::path& path) {
    platform::File file;
    if (const auto error = platform::File::open(path, platform::File::Mode::Read, file)) {
        return error;
    }
    return SharedFileReader(std::move(file));
}

Result<std::size_t, std::error_code> SharedFileReader::read(std::span<std::byte> buffer) {
    std::size_t count = 0;
    // The count may be shorter than the buffer, so callers that need a whole block loop.
    if (const auto error = file_->read_at(position_, buffer, count)) {
        return error;
    }
    position_ += count;
    return count;
}

std::uint64_t SharedFileReader::seek(SeekFrom from, std::int64_t offset) {
    // A negative offset wraps in this cast and in the addition, so Current and End move the
    // position backwards.
    const auto delta = static_cast<std::uint64_t>(offset);
    switch (from) {
        case SeekFrom::Start:
            position_ = delta;
            break;
        case SeekFrom::Current:
            position_ += delta;
            break;
        case SeekFrom::End:
            position_ = length() + delta;
            break;
    }
    return position_;
}

std::uint64_t SharedFileReader::length() {
    if (!cached_length_) {
        std::uint64_t length = 0;
        // A failed length query is not returned to the caller: it stops the program.
        if (file_->length(length)) {
            panic("read the file length failed");
        }
        cached_length_ = length;
    }
    return *cached_length_;
}

}  // namespace velmora::unzip
