#include "async_client/http_client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <optional>
#include <utility>

#include "async_client/curl_easy.hpp"
#include "async_client/curl_error.hpp"
#include "async_client/forced_write.hpp"
#include "base/file_io.hpp"
#include "base/logger.hpp"

namespace velmora {

namespace {

constexpr std::string_view kLogTarget = "Velmora::async_client::chunk";
// Large receive pieces keep the number of file writes low on fast links.
constexpr long kReceiveBufferSize = 512 * 1024;
// curl hands the body over in small pieces; they are gathered into larger writes, made at the
// latest at the end of each round of the multi loop and whenever this many bytes wait.
constexpr std::size_t kWriteSize = 1 << 20;

using Clock = std::chrono::steady_clock;

std::string_view reason_phrase(long status) {
    static constexpr std::array<std::pair<long, std::string_view>, 40> kPhrases = {{
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    }};
    const auto* found = std::find_if(kPhrases.begin(), kPhrases.end(),
                                     [&](const auto& entry) { return entry.first == status; });
    return found != kPhrases.end() ? found->second : "<unknown status code>";
}

LauncherError status_error(long status, const std::string& url) {
    const std::string_view kind =
        status < 500 ? "HTTP status client error" : "HTTP status server error";
    return LauncherError::Custom(
        fmt::format("{} ({} {}) for url ({})", kind, status, reason_phrase(status), url));
}

// A body that does not fit its range is a broken stream: a network failure, which the retry
// resumes from the bytes that the chunk file holds.
LauncherError broken_body(std::string_view kind, const std::string& text) {
    return LauncherError::NetError(
        {text, fmt::format("Custom {{ kind: {}, error: {} }}", kind, debug_quoted(text))});
}

// A body that goes on past its range (or never ends) would fill the disk: the chunk keeps its
// range's bytes, and the rest fails the transfer.
LauncherError body_past_range(const Chunk& chunk) {
    return broken_body("InvalidData", fmt::format("the body is longer than the range of {} bytes",
                                                  chunk.range_size));
}

// A body that ended early (under a shorter length, or without one on a closed connection).
LauncherError body_short_of_range(std::uint64_t missing) {
    return broken_body("UnexpectedEof",
                       fmt::format("the body ended {} bytes short of its range", missing));
}

// The value of the last answer's header `name`, when it has one.
std::optional<std::string_view> answer_header(CURL* easy, const char* name) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) {
        return std::nullopt;
    }
    return std::string_view(header->value);
}

// The first byte of a Content-Range value "bytes <first>-<last>/<length>".
std::optional<std::uint64_t> range_start(std::string_view value) {
    constexpr std::string_view kUnit = "bytes ";
    if (!value.starts_with(kUnit)) {
        return std::nullopt;
    }
    value.remove_prefix(kUnit.size());
    std::uint64_t first = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), first);
    if (error != std::errc() || end == value.data() + value.size() || *end != '-') {
        return std::nullopt;
    }
    return first;
}

// An answer whose body is not the chunk's own bytes from its first byte on: encoded bytes, or a
// body that starts elsewhere (a server that ignores the range sends the file from byte 0).
// Appended to the chunk file, such bytes would pass for the chunk's and be kept as complete.
std::optional<LauncherError> misplaced_answer(CURL* easy, const Chunk& chunk,
                                              const std::string& url) {
    const auto refusal = [&](std::string cause) {
        return LauncherError::Custom(
            fmt::format("the answer to {} {} for url ({})", chunk.bytes, cause, url));
    };
    const auto encoding = answer_header(easy, "Content-Encoding");
    if (encoding && !encoding->empty() && *encoding != "identity") {
        return refusal(fmt::format("is content-encoded ({})", *encoding));
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    std::optional<std::uint64_t> first = 0;  // any answer but a 206 is the whole file
    if (status == 206) {
        const auto range = answer_header(easy, "Content-Range");
        first = range ? range_start(*range) : std::nullopt;
        if (!first) {
            return refusal("has no byte range (HTTP 206)");
        }
    }
    if (*first != chunk.low) {
        return refusal(
            fmt::format("starts at byte {} instead of {} (HTTP {})", *first, chunk.low, status));
    }
    return std::nullopt;
}

// One ranged GET in flight. Its callbacks record the first failure, which ends the transfer.
struct Transfer {
    Transfer(Chunk c, File f, ProgressTracker t, const std::string& u,
             std::chrono::milliseconds limit, PackageJoin& j)
        : chunk(std::move(c)),
          file(std::move(f)),
          tracker(std::move(t)),
          url(u),
          piece_limit(limit),
          join(j),
          room(chunk.range_size - chunk.local_size),
          in_file(chunk.local_size) {}

    Chunk chunk;
    std::optional<File> file;  // until the end-of-body flush takes it
    ProgressTracker tracker;
    const std::string& url;
    std::chrono::milliseconds piece_limit;
    PackageJoin& join;
    std::uint64_t room;     // bytes that the range still lacks
    std::uint64_t in_file;  // bytes that the chunk file holds
    http::Easy easy{nullptr, &curl_easy_cleanup};
    http::HeaderList headers{nullptr, &curl_slist_free_all};
    std::string pending;  // received body bytes not yet written to the file
    std::optional<LauncherError> error;
    bool body_started = false;
    std::optional<Result<Chunk>> outcome;
    // The end-of-body flush runs on its own thread, so that the other transfers go on.
    ForcedWrite flushed;
    Clock::time_point deadline;
    char detail[CURL_ERROR_SIZE] = {};

    bool running() const { return !outcome.has_value(); }
    void touch() { deadline = Clock::now() + piece_limit; }

    // Appends the pending bytes to the file; false, with `error` set, when that fails.
    bool write_pending() {
        if (pending.empty()) {
            return true;
        }
        if (const auto failed = file->write(pending)) {
            error = LauncherError::IOError(failed);
            return false;
        }
        in_file += pending.size();
        join.chunk_grown(chunk, in_file);
        pending.clear();
        return true;
    }

    Result<Chunk> finish(CURLcode code) {
        // Whatever arrived is kept, so that a later attempt resumes after it.
        if (!error) {
            write_pending();
        }
        if (error) {
            return *error;
        }
        if (code != CURLE_OK) {
            return http::transfer_error(code, detail);
        }
        if (room > 0) {
            return body_short_of_range(room);
        }
        flushed = force_in_background(std::move(*file));
        file.reset();
        return chunk;
    }

    // The outcome once the flush, if one was started, has ended.
    Result<Chunk> settled_outcome() {
        VELMORA_TRY(settle(flushed));
        return std::move(*outcome);
    }
};

// Every header line counts as activity; the blank line that ends a head carries its status.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    t.touch();
    if (line != "\r\n" && line != "\n") {
        return line.size();
    }
    long status = 0;
    curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400 && status <= 599) {
        t.error = status_error(status, t.url);
        return 0;
    }
    return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // Only the final answer's body arrives here (curl drops those of the redirects it follows),
    // so its head is the one to check.
    if (!t.body_started) {
        t.body_started = true;
        t.error = misplaced_answer(t.easy.get(), t.chunk, t.url);
        if (t.error) {
            return 0;
        }
    }
    const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(length, t.room));
    t.touch();
    t.pending.append(data, kept);
    t.room -= kept;
    if ((t.pending.size() >= kWriteSize || kept < length) && !t.write_pending()) {
        return 0;
    }
    t.tracker.inc(kept);
    if (kept < length) {
        t.error = body_past_range(t.chunk);
        return 0;
    }
    return length;
}

void configure(Transfer& t) {
    CURL* h = t.easy.get();
    http::set_request_options(h, t.url, t.headers.get(), t.detail);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_PRIVATE, &t);
}

using Transfers = std::vector<std::unique_ptr<Transfer>>;

}  // namespace

struct HttpClient::Multi {
    Multi() : handle(curl_multi_init()) {
        // One connection per chunk: separate streams share the bandwidth better than one
        // multiplexed connection.
        curl_multi_setopt(handle, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
    }
    Multi(const Multi&) = delete;
    Multi& operator=(const Multi&) = delete;
    ~Multi() { curl_multi_cleanup(handle); }

    // Starts the request of `t`, or settles it when it cannot be started.
    void add(Transfer& t) {
        t.easy.reset(curl_easy_init());
        const std::string range = "Range: " + t.chunk.bytes;
        t.headers.reset(curl_slist_append(nullptr, range.c_str()));
        if (!t.easy || !t.headers) {
            t.outcome = http::transfer_error(CURLE_OUT_OF_MEMORY, "");
            return;
        }
        configure(t);
        t.touch();
        if (const CURLMcode code = curl_multi_add_handle(handle, t.easy.get()); code != CURLM_OK) {
            t.outcome = http::multi_error(code);
        }
    }

    // Ends the transfer with `outcome`, unless its last received bytes cannot be written: that
    // file error is then the outcome, not the time-out or network failure that ended it.
    void settle(Transfer& t, Result<Chunk> outcome) {
        curl_multi_remove_handle(handle, t.easy.get());
        if (!t.error && !t.write_pending()) {
            outcome = *t.error;
        }
        t.file.reset();
        t.outcome = std::move(outcome);
    }

    void collect_finished() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(handle, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            Transfer* t = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
            const CURLcode code = message->data.result;
            settle(*t, t->finish(code));
        }
    }

    void expire(Transfers& transfers, Clock::time_point now) {
        for (auto& t : transfers) {
            if (t->running() && now >= t->deadline) {
                settle(*t, LauncherError::ReadTimeOut());
            }
        }
    }

    // Writes out what each running transfer received in the last round.
    void write_received(Transfers& transfers) {
        for (auto& t : transfers) {
            if (t->running() && !t->error && !t->write_pending()) {
                settle(*t, *t->error);
            }
        }
    }

    void fail_running(Transfers& transfers, CURLMcode code) {
        for (auto& t : transfers) {
            if (t->running()) {
                settle(*t, http::multi_error(code));
            }
        }
    }

    // Drives every running transfer until each has settled.
    void run(Transfers& transfers) {
        const auto running = [&] {
            return std::any_of(transfers.begin(), transfers.end(),
                               [](const auto& t) { return t->running(); });
        };
        while (running()) {
            int still_running = 0;
            if (const CURLMcode code = curl_multi_perform(handle, &still_running);
                code != CURLM_OK) {
                fail_running(transfers, code);
                return;
            }
            collect_finished();
            write_received(transfers);
            const auto now = Clock::now();
            expire(transfers, now);
            const auto wait = next_deadline(transfers, now) - now;
            const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
            if (const CURLMcode code = curl_multi_poll(
                    handle, nullptr, 0,
                    static_cast<int>(std::clamp<long long>(wait_ms, 0, INT_MAX)), nullptr);
                code != CURLM_OK) {
                fail_running(transfers, code);
                return;
            }
        }
    }

    static Clock::time_point next_deadline(const Transfers& transfers, Clock::time_point now) {
        Clock::time_point next = Clock::time_point::max();
        for (const auto& t : transfers) {
            if (t->running()) {
                next = std::min(next, t->deadline);
            }
        }
        return next == Clock::time_point::max() ? now : next;
    }

    CURLM* handle;
};

HttpClient::HttpClient(std::chrono::milliseconds piece_limit) : piece_limit_(piece_limit) {
    http::global_init_once();
    multi_ = std::make_unique<Multi>();
}

HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::vector<Result<Chunk>> HttpClient::download_chunks(ChunkFiles chunks, const std::string& url,
                                                       ProgressTracker tracker, PackageJoin& join) {
    Transfers transfers;
    for (std::size_t i = 0; i < chunks.chunks.size(); ++i) {
        const Chunk& chunk = chunks.chunks[i];
        VLOG_DEBUG(kLogTarget, "range info{}", chunk.debug());
        tracker.inc(chunk.local_size);
        tracker.restart_rate();
        auto& t = *transfers.emplace_back(std::make_unique<Transfer>(
            chunk, std::move(chunks.files[i]), tracker, url, piece_limit_, join));
        if (chunk.complete_on_disk()) {
            VLOG_DEBUG(kLogTarget, "local size: {} low: {}", chunk.local_size, chunk.range_size);
            t.outcome = chunk;
        } else {
            multi_->add(t);
        }
    }
    multi_->run(transfers);
    std::vector<Result<Chunk>> outcomes;
    for (auto& t : transfers) {
        outcomes.push_back(t->settled_outcome());
    }
    return outcomes;
}

}  // namespace velmora
