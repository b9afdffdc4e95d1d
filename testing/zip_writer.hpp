#pragma once

#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A small ZIP writer for archives that no tool here writes: zstd entries, crafted ZIP64
// directories, very many entries, names that tools refuse to store and names as other systems'
// tools store them.
namespace velmora::test_zip {

inline std::uint32_t crc_of(std::string_view data) {
    return static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

inline void put16(std::string& out, std::uint64_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint64_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
inline void put64(std::string& out, std::uint64_t value) {
    put32(out, value & 0xFFFFFFFF);
    put32(out, value >> 32);
}

struct FixtureEntry {
    std::string name;  // the stored bytes
    std::string data;
    std::uint16_t method = 0;  // 0 stored, 20 or 93 zstd
    bool utf8_flag = true;     // flag bit 11: the name is UTF-8
    std::uint8_t host = 0;     // the system it was made on: 0 DOS, 3 Unix
    std::string extra = {};    // extra fields of both headers, besides the ZIP64 one
};

// An Info-ZIP Unicode Path extra field with `name` for the stored name `stored`.
inline std::string unicode_path_field(std::string_view name, std::string_view stored) {
    std::string out;
    put16(out, 0x7075);
    put16(out, 5 + name.size());
    out += '\x01';
    put32(out, crc_of(stored));
    out += name;
    return out;
}

inline std::string compressed(const FixtureEntry& entry) {
    if (entry.method == 0) {
        return entry.data;
    }
    std::string out(ZSTD_compressBound(entry.data.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), entry.data.data(), entry.data.size(), 3));
    return out;
}

// With zip64 every central header keeps its sizes and offset only in a ZIP64 extra field and
// the directory ends with the ZIP64 end record and its locator.
inline std::string write_zip(const std::vector<FixtureEntry>& entries, bool zip64) {
    std::string out;
    std::string directory;
    for (const FixtureEntry& entry : entries) {
        const std::string data = compressed(entry);
        const std::uint64_t offset = out.size();
        const std::uint16_t flags = entry.utf8_flag ? 1U << 11 : 0;
        const std::uint16_t made_by = 63 | (entry.host << 8);
        put32(out, 0x04034b50);
        put16(out, 63);
        put16(out, flags);
        put16(out, entry.method);
        put32(out, 0x00210000);
        put32(out, crc_of(entry.data));
        put32(out, data.size());
        put32(out, entry.data.size());
        put16(out, entry.name.size());
        put16(out, entry.extra.size());
        out += entry.name + entry.extra + data;

        put32(directory, 0x02014b50);
        put16(directory, made_by);
        put16(directory, 63);
        put16(directory, flags);
        put16(directory, entry.method);
        put32(directory, 0x00210000);
        put32(directory, crc_of(entry.data));
        put32(directory, zip64 ? 0xFFFFFFFF : data.size());
        put32(directory, zip64 ? 0xFFFFFFFF : entry.data.size());
        put16(directory, entry.name.size());
        put16(directory, (zip64 ? 28 : 0) + entry.extra.size());
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, zip64 ? 0xFFFFFFFF : offset);
        directory += entry.name;
        if (zip64) {
            put16(directory, 1);
            put16(directory, 24);
            put64(directory, entry.data.size());
            put64(directory, data.size());
            put64(directory, offset);
        }
        directory += entry.extra;
    }
    const std::uint64_t directory_offset = out.size();
    out += directory;
    const std::uint64_t count = entries.size();
    if (zip64) {
        const std::uint64_t record_offset = out.size();
        put32(out, 0x06064b50);
        put64(out, 44);
        put16(out, 63);
        put16(out, 63);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, directory.size());
        put64(out, directory_offset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, record_offset);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, zip64 ? 0xFFFF : count);
    put16(out, zip64 ? 0xFFFF : count);
    put32(out, zip64 ? 0xFFFFFFFF : directory.size());
    put32(out, zip64 ? 0xFFFFFFFF : directory_offset);
    put16(out, 0);
    return out;
}

}  // namespace velmora::test_zip
