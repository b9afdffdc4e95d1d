/*
 * Puts the stored, deflate, bzip2 and zstd decompressors behind the Decoder interface that the
 * entry reader drives. Each call gets the input and output spans that remain and reports the bytes
 * consumed and produced and whether the stream ended. The caller advances its spans by those
 * counts and calls again, while the codec keeps its own stream state between calls. A failed
 * library allocation throws std::bad_alloc, and bytes the codec rejects become an InvalidArchive
 * ZipError.
 */
#include "unzip/zip_codec.hpp"

#include <bzlib.h>
#include <fmt/format.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace velmora::unzip {

namespace {

// zlib and bzip2 count in unsigned int; larger spans are fed in parts.
unsigned int clamp_uint(std::size_t size) {
    // A span over UINT_MAX bytes is offered only in part. The counts returned cover just that
    // part, so the caller passes the rest on a later call.
    return static_cast<unsigned int>(std::min<std::size_t>(size, UINT_MAX));
}

ZipError corrupt(std::string_view codec) {
    return ZipError::invalid(fmt::format("corrupt {} stream", codec));
}

ZipError truncated() {
    return ZipError::invalid("unexpected end of compressed data");
}

class StoredDecoder final : public Decoder {
public:
    Result<DecodeStep, ZipError> decode(std::span<const std::byte> in, std::span<std::byte> out,
                                        bool input_end) override {
        // For example, 100 input bytes and 40 output bytes give 40 consumed, 40 produced and not
        // finished. The decoder finishes only once input_end is set and all of the input has been
        // copied, so an empty stored entry finishes on its first call.
        const std::size_t n = std::min(in.size(), out.size());
        std::memcpy(out.data(), in.data(), n);
        return DecodeStep{n, n, input_end && n == in.size()};
    }
};

class DeflateDecoder final : public Decoder {
public:
    DeflateDecoder() {
        // Negative window bits select raw deflate with no zlib header or trailer, which is how ZIP
        // stores it.
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~DeflateDecoder() override { inflateEnd(&stream_); }

    Result<DecodeStep, ZipError> decode(std::span<const std::byte> in, std::span<std::byte> out,
                                        bool input_end) override {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
        stream_.avail_in = clamp_uint(in.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out.data());
        stream_.avail_out = clamp_uint(out.size());
        // zlib only lowers avail_in and avail_out, so the counts are the differences from these
        // values.
        const unsigned int in_before = stream_.avail_in;
        const unsigned int out_before = stream_.avail_out;
        const int status = inflate(&stream_, Z_NO_FLUSH);
        const DecodeStep step{in_before - stream_.avail_in, out_before - stream_.avail_out,
                              status == Z_STREAM_END};
        if (status == Z_OK || status == Z_STREAM_END) {
            return step;
        }
        if (status == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        // Z_BUF_ERROR only means that no progress was possible. Any other status, such as
        // Z_DATA_ERROR, means the data is bad.
        if (status != Z_BUF_ERROR) {
            return corrupt("deflate");
        }
        // No progress was possible: more input is needed.
        if (input_end) {
            return truncated();
        }
        return step;
    }

private:
    z_stream stream_{};
};

class Bzip2Decoder final : public Decoder {
public:
    Bzip2Decoder() {
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) {
            throw std::bad_alloc();
        }
    }
    ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }

    Result<DecodeStep, ZipError> decode(std::span<const std::byte> in, std::span<std::byte> out,
                                        bool) override {
        stream_.next_in = reinterpret_cast<char*>(const_cast<std::byte*>(in.data()));
        stream_.avail_in = clamp_uint(in.size());
        stream_.next_out = reinterpret_cast<char*>(out.data());
        stream_.avail_out = clamp_uint(out.size());
        const unsigned int in_before = stream_.avail_in;
        const unsigned int out_before = stream_.avail_out;
        const int status = BZ2_bzDecompress(&stream_);
        if (status == BZ_MEM_ERROR) {
            throw std::bad_alloc();
        }
        if (status != BZ_OK && status != BZ_STREAM_END) {
            return corrupt("bzip2");
        }
        return DecodeStep{in_before - stream_.avail_in, out_before - stream_.avail_out,
                          status == BZ_STREAM_END};
    }

private:
    bz_stream stream_{};
};

class ZstdDecoder final : public Decoder {
public:
    ZstdDecoder() : context_(ZSTD_createDCtx()) {
        if (context_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }

    Result<DecodeStep, ZipError> decode(std::span<const std::byte> in, std::span<std::byte> out,
                                        bool input_end) override {
        // Both positions start at 0, so after the call they are the consumed and produced counts.
        ZSTD_inBuffer input{in.data(), in.size(), 0};
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        const std::size_t status = ZSTD_decompressStream(context_, &output, &input);
        if (ZSTD_isError(status)) {
            return corrupt("zstd");
        }
        // 0 ends a frame; another frame may follow in the same entry.
        const bool finished = status == 0 && input_end && input.pos == in.size();
        return DecodeStep{input.pos, output.pos, finished};
    }

private:
    ZSTD_DCtx* context_;
};

}  // namespace

Result<std::unique_ptr<Decoder>, ZipError> make_decoder(std::uint16_t method) {
    // An id outside the enum matches no case and reaches the unsupported error below. Both zstd
    // ids share one decoder.
    switch (static_cast<Method>(method)) {
        case Method::Stored:
            return std::unique_ptr<Decoder>(std::make_unique<StoredDecoder>());
        case Method::Deflate:
            return std::unique_ptr<Decoder>(std::make_unique<DeflateDecoder>());
        case Method::Bzip2:
            return std::unique_ptr<Decoder>(std::make_unique<Bzip2Decoder>());
        case Method::ZstdDeprecated:
        case Method::Zstd:
            return std::unique_ptr<Decoder>(std::make_unique<ZstdDecoder>());
    }
    return ZipError::unsupported(fmt::format("compression method {} is not supported", method));
}

}  // namespace velmora::unzip
