#include "async_client/downloader.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <thread>

#include "async_client/package_merge.hpp"
#include "base/console.hpp"
#include "base/file_io.hpp"
#include "base/logger.hpp"
#include "base/result.hpp"
#include "base/text.hpp"
#include "util/file_hash.hpp"
#include "util/folders.hpp"
#include "util/package_name.hpp"
#include "util/removal.hpp"

namespace velmora {

namespace {

constexpr std::string_view kLogTarget = "Velmora::async_client::downloader";

bool is_network_failure(const LauncherError& error) {
    return error.kind() == LauncherError::Kind::NetError ||
           error.kind() == LauncherError::Kind::ReadTimeOut;
}

// True when the package file already holds the expected content; a package file with any
// other content is deleted.
Result<bool> keep_matching_package(const std::filesystem::path& package, std::string_view hash) {
    std::error_code error;
    if (!std::filesystem::exists(package, error)) {
        return error ? Result<bool>(LauncherError::IOError(error)) : Result<bool>(false);
    }
    auto existing = file_hash(package);
    VELMORA_TRY(existing);
    if (*existing == hash) {
        return true;
    }
    VELMORA_TRY(remove_file_in_install_base(package));
    return false;
}

Result<ChunkVec> attempt(ProgressTracker tracker, std::string_view url, std::uint64_t length,
                         std::string_view hash, std::string_view version,
                         const DownloadOptions& options) {
    tracker.reset();
    auto downloader = Downloader::create(url, length, HttpClient(options.piece_limit));
    VELMORA_TRY(downloader);
    print_line(downloader->file_name_in_url());
    VELMORA_TRY(downloader->set_package(std::string(hash), version, tracker));
    return downloader->download();
}

}  // namespace

Downloader::Downloader(Url url, std::uint64_t length, HttpClient client, ChunkIter chunk_iter)
    : url_(std::move(url)),
      client_(std::move(client)),
      length_(length),
      chunk_iter_(std::move(chunk_iter)) {}

Result<Downloader> Downloader::create(std::string_view url_text, std::uint64_t length,
                                      HttpClient client) {
    auto url = parse_url(url_text);
    if (!url) {
        return LauncherError::UrlParseError(std::move(url).error());
    }
    if (length == 0) {
        return LauncherError::NoLen();
    }
    if (!url->host || url->host->empty()) {
        return LauncherError::UrlParseError({"URL has no host", "NoHost"});
    }
    ChunkIter chunk_iter(length, chunk_name(*url), download_dir());
    const auto segment = url->last_path_segment();
    if (!segment || segment->empty()) {
        return LauncherError::NoFilename(url->href());
    }
    return Downloader(std::move(url).value(), length, std::move(client), std::move(chunk_iter));
}

Result<void> Downloader::set_package(std::string hash, std::string_view version,
                                     ProgressTracker tracker) {
    const std::string_view name = trim_unicode_whitespace(version);
    if (!is_package_version(name)) {
        return LauncherError::Custom(fmt::format("version is not a file name: {}", name));
    }
    hash_ = std::move(hash);
    tracker.set_length(length_);
    tracker_ = std::move(tracker);
    file_name_ = std::string(name) + ".zip";
    return {};
}

std::string_view Downloader::file_name_in_url() const {
    return url_.last_path_segment().value_or("");
}

Result<ChunkVec> Downloader::download() {
    VLOG_DEBUG(kLogTarget, "File size: {}MB", length_ / 1'000'000);
    const auto package = download_dir() / file_name_;
    auto matching = keep_matching_package(package, hash_);
    VELMORA_TRY(matching);
    auto chunks = chunk_iter_.collect();
    VELMORA_TRY(chunks);
    if (*matching) {
        // Chunk files beside a finished package were left by a run that ended before removing
        // them; nothing will join them again.
        tracker_.inc(length_);
        ChunkVec list(std::move(chunks).value());
        VELMORA_TRY(remove_chunk_files(list));
        return list;
    }
    auto join = PackageJoin::begin(*chunks, package);
    VELMORA_TRY(join);
    auto outcomes = client_.download_chunks(*chunks, url_.href(), tracker_, *join);
    std::vector<Chunk> done;
    for (auto& outcome : outcomes) {
        if (!outcome) {
            join->abandon();
            return std::move(outcome).error();
        }
        done.push_back(std::move(outcome).value());
    }
    ChunkVec list(std::move(done));
    VLOG_DEBUG(kLogTarget, "{}", list.debug());
    return merge_and_check(std::move(list), std::move(join).value(), hash_, tracker_);
}

Result<ChunkVec> download_package(ProgressTracker tracker, std::string_view url,
                                  std::uint64_t length, std::string_view hash,
                                  std::string_view version, const DownloadOptions& options) {
    for (unsigned retry = 1;; ++retry) {
        auto result = attempt(tracker, url, length, hash, version, options);
        if (result) {
            return result;
        }
        VLOG_DEBUG("Velmora", " some error {}", result.error().debug());
        if (!is_network_failure(result.error()) || retry > options.retry.max_retries) {
            return result;
        }
        std::this_thread::sleep_for(options.retry.delay(retry));
    }
}

}  // namespace velmora
