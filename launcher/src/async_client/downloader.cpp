/*
 * Downloads a package in ranged chunks and retries failed attempts. download_package loops over
 * attempt. Each attempt resets the tracker, builds a Downloader with a fresh HttpClient, and must
 * call set_package before download, because set_package sets the hash, the package file name and
 * the tracker length. download keeps a package file that already matches. Otherwise it collects
 * the chunk files, begins a PackageJoin, fetches the chunks through HttpClient::download_chunks
 * and hands them to merge_and_check. Only network failures and read time-outs lead to another
 * attempt.
 */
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

namespace velmora {

namespace {

constexpr std::string_view kLogTarget = "Velmora::async_client::downloader";

// These are the kinds worth another attempt; any other error ends download_package at once.
bool is_network_failure(const LauncherError& error) {
    return error.kind() == LauncherError::Kind::NetError ||
           error.kind() == LauncherError::Kind::ReadTimeOut;
}

// True when the package file is a file of the download folder's own that already holds the
// expected content. A package file with any other content is deleted, and so is anything else
// at its name (a link, a FIFO, a file that has other names), without being opened.
Result<bool> keep_matching_package(const DownloadFolder& folder, const std::string& name,
                                   std::string_view hash) {
    File existing;
    const std::error_code opened = folder.held->open_own_file(name, existing);
    // No package file yet: nothing to keep or remove.
    if (opened == std::errc::no_such_file_or_directory) {
        return false;
    }
    // An opened file is kept only if its hash matches. The three error codes let through below
    // mean the name holds no plain file of the folder's own; that entry is removed like a
    // mismatching one, and any other open error is returned.
    if (!opened) {
        auto hashed = file_hash(existing);
        VELMORA_TRY(hashed);
        if (*hashed == hash) {
            return true;
        }
    } else if (opened != std::errc::too_many_symbolic_link_levels &&
               opened != std::errc::invalid_argument && opened != std::errc::is_a_directory) {
        return LauncherError::IOError(ComponentError::from_os(folder.path / name, opened));
    }
    if (const auto removed = folder.held->remove_file(name)) {
        return LauncherError::IOError(ComponentError::from_os(folder.path / name, removed));
    }
    return false;
}

Result<ChunkVec> attempt(ProgressTracker tracker, std::string_view url, std::uint64_t length,
                         std::string_view hash, std::string_view version,
                         const DownloadOptions& options) {
    // Each attempt counts progress from zero, and download_chunks adds back the bytes already in
    // chunk files, so a retry does not count them twice.
    tracker.reset();
    auto downloader = Downloader::create(url, length, HttpClient(options.piece_limit));
    VELMORA_TRY(downloader);
    print_line(downloader->file_name_in_url());
    VELMORA_TRY(downloader->set_package(std::string(hash), version, tracker));
    return downloader->download();
}

}  // namespace

Downloader::Downloader(Url url, std::uint64_t length, HttpClient client, DownloadFolder folder,
                       ChunkIter chunk_iter)
    : url_(std::move(url)),
      client_(std::move(client)),
      length_(length),
      folder_(std::move(folder)),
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
    auto folder = open_download_dir();
    VELMORA_TRY(folder);
    ChunkIter chunk_iter(length, chunk_name(*url), *folder);
    const auto segment = url->last_path_segment();
    if (!segment || segment->empty()) {
        return LauncherError::NoFilename(url->href());
    }
    return Downloader(std::move(url).value(), length, std::move(client), std::move(folder).value(),
                      std::move(chunk_iter));
}

Result<void> Downloader::set_package(std::string hash, std::string_view version,
                                     ProgressTracker tracker) {
    // For example, the version " 1.2.3 " is trimmed to 1.2.3 and names the file 1.2.3.zip.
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
    // Integer division: 2'500'000 bytes logs as 2MB.
    VLOG_DEBUG(kLogTarget, "File size: {}MB", length_ / 1'000'000);
    auto matching = keep_matching_package(folder_, file_name_, hash_);
    VELMORA_TRY(matching);
    auto chunks = chunk_iter_.collect();
    VELMORA_TRY(chunks);
    if (*matching) {
        // Chunk files beside a finished package were left by a run that ended before removing
        // them; nothing will join them again.
        tracker_.inc(length_);
        // The opened chunk files are released before remove_chunk_files deletes them.
        chunks->files.clear();
        ChunkVec list(std::move(chunks->chunks));
        VELMORA_TRY(remove_chunk_files(list));
        return list;
    }
    // The join starts from the chunk sizes on disk, before any transfer grows them.
    auto join = PackageJoin::begin(chunks->chunks, folder_, file_name_);
    VELMORA_TRY(join);
    auto outcomes =
        client_.download_chunks(std::move(chunks).value(), url_.href(), tracker_, *join);
    std::vector<Chunk> done;
    // The first failure in chunk order abandons the join and is returned; the chunk files keep
    // their bytes for the next attempt to resume from.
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

Result<ChunkVec> download_package(const ProgressTracker& tracker, std::string_view url,
                                  std::uint64_t length, std::string_view hash,
                                  std::string_view version, const DownloadOptions& options) {
    // retry numbers the attempts, so max_retries N allows N + 1 attempts: with 3, attempts 1 to 3
    // fail and sleep delay(1) to delay(3), and the fourth failure is returned.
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
