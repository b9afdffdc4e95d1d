#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "async_client/chunk.hpp"
#include "async_client/http_client.hpp"
#include "async_client/retry.hpp"
#include "base/result.hpp"
#include "util/progress.hpp"
#include "util/url.hpp"

namespace velmora {

// Timing of a package download; the defaults are the launcher's.
struct DownloadOptions {
    std::chrono::milliseconds piece_limit{30'000};
    RetryPolicy retry;
};

// One attempt at a package download: six ranged requests into chunk files in the download
// folder, then the merge into "<version>.zip" and its hash check.
class Downloader {
public:
    // Parses the URL (UrlParseError, also for a URL without a host), refuses length 0 (NoLen)
    // and a path without a file name (NoFilename), opens the download folder (IOError for a
    // link or a mount on its way) and names the chunk files.
    static Result<Downloader> create(std::string_view url, std::uint64_t length, HttpClient client);

    // The expected hash, the package file name (the trimmed version and ".zip") and the
    // tracker, whose length becomes the package length. A version that would name a file
    // outside the download folder is refused (Custom).
    Result<void> set_package(std::string hash, std::string_view version, ProgressTracker tracker);

    // The last segment of the URL's path.
    std::string_view file_name_in_url() const;

    // Fetches what the chunk files lack, or nothing when the package file already has the
    // expected hash (its chunk files are then removed), and returns the chunks of the checked
    // package.
    Result<ChunkVec> download();

private:
    Downloader(Url url, std::uint64_t length, HttpClient client, DownloadFolder folder,
               ChunkIter chunk_iter);

    Url url_;
    HttpClient client_;
    std::uint64_t length_;
    DownloadFolder folder_;
    ChunkIter chunk_iter_;
    std::string file_name_;
    std::string hash_;
    ProgressTracker tracker_;
};

// Downloads and checks a package, retrying attempts that failed on the network (NetError,
// ReadTimeOut) under the options' back-off; any other error, or the last one, is returned.
Result<ChunkVec> download_package(const ProgressTracker& tracker, std::string_view url,
                                  std::uint64_t length, std::string_view hash,
                                  std::string_view version, const DownloadOptions& options = {});

}  // namespace velmora
