#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "async_client/chunk.hpp"
#include "async_client/package_merge.hpp"
#include "base/result.hpp"
#include "util/progress.hpp"

namespace velmora {

// The HTTP client of one download attempt: one curl multi handle on which the chunk requests
// run side by side, each on its own connection, driven by the calling thread. Redirects are
// followed over http and https only; TLS peers are verified.
class HttpClient {
public:
    // `piece_limit` bounds every wait for the next piece of a reply, the head included.
    explicit HttpClient(std::chrono::milliseconds piece_limit = std::chrono::seconds(30));
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // Fetches every chunk at once and waits until each one has ended; the outcomes come back
    // in the order of `chunks`. A chunk complete on disk is not requested; any other chunk is
    // fetched with its Range value and appended to its file (in `files`, open to go on
    // appending) as it arrives, and `join` is told how far its file has grown. A body that
    // ends short of its range, or goes on past it, is a broken stream (NetError). A body that
    // does not start at the chunk's first byte to fetch (a 206 whose Content-Range starts
    // elsewhere or is missing, a whole-file answer to a chunk that does not start at byte 0)
    // or that is content-encoded is refused before any of it is written.
    // Failures: NetError (sending, the body stream), ReadTimeOut (piece limit), Custom (HTTP
    // status 400 to 599, a refused body), IOError (chunk file).
    std::vector<Result<Chunk>> download_chunks(ChunkFiles chunks, const std::string& url,
                                               ProgressTracker tracker, PackageJoin& join);

private:
    struct Multi;
    std::unique_ptr<Multi> multi_;
    std::chrono::milliseconds piece_limit_;
};

}  // namespace velmora
