// Runs one package download in its own process, so that a test can kill it part-way.
// Arguments: url length hash version piece-limit-ms. Exit status 0 on success; otherwise the
// error's debug form goes to standard error.
#include <cstdio>
#include <string>

#include "async_client/downloader.hpp"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: download_child URL LENGTH HASH VERSION PIECE_LIMIT_MS\n", stderr);
        return 2;
    }
    velmora::DownloadOptions options;
    options.piece_limit = std::chrono::milliseconds(std::stoll(argv[5]));
    const auto result = velmora::download_package(velmora::ProgressTracker(), argv[1],
                                                  std::stoull(argv[2]), argv[3], argv[4], options);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().debug().c_str());
        return 1;
    }
    return 0;
}
