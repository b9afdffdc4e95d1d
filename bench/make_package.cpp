// Writes the benchmark's game-like package tree into a folder, the same bytes on every run:
// about 3,000 text files of 2-120 kB, 200 poorly compressible asset bundles of 1-4 MB and four
// 100 MiB resource files of partly compressible data, all stamped with one fixed time.
#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using namespace std::literals;

namespace {

constexpr int kTextFiles = 3'000;
constexpr int kBundles = 200;
constexpr int kResourceFiles = 4;
constexpr std::uint64_t kResourceSize = 100ULL << 20;
constexpr std::size_t kPage = 4'096;
// Bytes of each resource page that are uniformly random; the rest carry two bits each.
constexpr std::size_t kRandomPerPage = 800;

// xoshiro256** seeded through splitmix64: fast and identical everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) {
        for (auto& word : state_) {
            seed += 0x9e3779b97f4a7c15ULL;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            word = z ^ (z >> 31);
        }
    }

    std::uint64_t next() {
        const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }

    // Uniform in [low, high].
    std::uint64_t between(std::uint64_t low, std::uint64_t high) {
        return low + next() % (high - low + 1);
    }

    void fill(char* out, std::size_t size) {
        for (std::size_t i = 0; i < size; i += 8) {
            const std::uint64_t word = next();
            for (std::size_t b = 0; b < 8 && i + b < size; ++b) {
                out[i + b] = static_cast<char>(word >> (8 * b));
            }
        }
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::array<std::uint64_t, 4> state_{};
};

void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<std::string> make_vocabulary(Random& random) {
    static constexpr std::string_view kLetters = "etaoinshrdlucmfwypvbgkqjxz";
    std::vector<std::string> words(400);
    for (auto& word : words) {
        const auto length = random.between(2, 10);
        for (std::uint64_t i = 0; i < length; ++i) {
            // Squaring the draw favours the common letters, as in real text.
            const auto draw = random.between(0, 99);
            word += kLetters[draw * draw * kLetters.size() / 10'000];
        }
    }
    return words;
}

// Lines of "key = words" and prose, like configuration, scripts and localisation tables.
std::string make_text(Random& random, const std::vector<std::string>& words, std::size_t size) {
    std::string text;
    text.reserve(size + 128);
    while (text.size() < size) {
        const auto& key = words[random.between(0, words.size() - 1)];
        text += key;
        text += random.between(0, 3) == 0 ? ": " : " = ";
        const auto count = random.between(3, 14);
        for (std::uint64_t i = 0; i < count; ++i) {
            text += words[random.between(0, words.size() - 1)];
            text += i + 1 < count ? ' ' : '\n';
        }
    }
    text.resize(size);
    return text;
}

// Random bytes behind a short repeated header: compressed textures and audio.
std::string make_bundle(Random& random, std::size_t size) {
    std::string data(size, '\0');
    random.fill(data.data(), size);
    static constexpr std::string_view kHeader =
        "VelmoraFS\0\0\0\x07"
        "5.x.x\0"sv;
    for (std::size_t at = 0; at + kHeader.size() <= size; at += 65'536) {
        data.replace(at, kHeader.size(), kHeader);
    }
    return data;
}

// Pages of random bytes followed by two-bit values: mesh and animation data that deflate
// shrinks to about half.
void write_resource(const fs::path& path, Random& random) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string page(kPage, '\0');
    for (std::uint64_t written = 0; written < kResourceSize; written += kPage) {
        random.fill(page.data(), kPage);
        for (std::size_t i = kRandomPerPage; i < kPage; ++i) {
            page[i] = static_cast<char>(page[i] & 0x03);
        }
        out.write(page.data(), static_cast<std::streamsize>(kPage));
    }
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

fs::path text_path(Random& random, int index) {
    static constexpr std::array<std::string_view, 5> kAreas = {"Config", "Localization", "Lua",
                                                               "Shaders", "Managed"};
    static constexpr std::array<std::string_view, 5> kExtensions = {".json", ".txt", ".lua",
                                                                    ".shader", ".xml"};
    const auto area = random.between(0, kAreas.size() - 1);
    return fs::path("Velmora_Data") / kAreas[area] /
           fmt::format("group_{:02}", random.between(0, 11)) /
           fmt::format("file_{:04}{}", index, kExtensions[area]);
}

void write_tree(const fs::path& root) {
    Random random(0x56454c4d4f5241ULL);
    const auto words = make_vocabulary(random);
    write_file(root / "Velmora.exe", make_bundle(random, 1'500'000));
    for (int i = 0; i < kTextFiles; ++i) {
        const auto path = text_path(random, i);
        write_file(root / path, make_text(random, words, random.between(2'000, 120'000)));
    }
    for (int i = 0; i < kBundles; ++i) {
        write_file(
            root / "Velmora_Data/StreamingAssets/bundles" / fmt::format("bundle_{:03}.ab", i),
            make_bundle(random, random.between(1'000'000, 4'000'000)));
    }
    for (int i = 0; i < kResourceFiles; ++i) {
        write_resource(root / "Velmora_Data" / fmt::format("sharedassets{}.resS", i), random);
    }
}

// One fixed time on every file and folder, so that the archive made from the tree does not
// depend on when it was generated.
void stamp_tree(const fs::path& root) {
    const std::chrono::sys_seconds day{std::chrono::sys_days(std::chrono::year(2024) / 1 / 1)};
    const auto stamp = fs::file_time_type::clock::from_sys(day);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        fs::last_write_time(entry.path(), stamp);
    }
    fs::last_write_time(root, stamp);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: velmora_bench_package <empty or new folder>\n", stderr);
        return 2;
    }
    const fs::path root(argv[1]);
    try {
        fs::remove_all(root);
        write_tree(root);
        stamp_tree(root);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmora_bench_package: %s\n", error.what());
        return 1;
    }
    return 0;
}
