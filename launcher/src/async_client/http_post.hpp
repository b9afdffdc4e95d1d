#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velmora::http {

// A complete reply: status, the Content-Type header's value (empty when none) and the body.
struct Response {
    long status = 0;
    std::string content_type;
    std::string body;
    // True when the body went on past the request's limit: reading stopped there, and `body`
    // holds only the bytes up to the limit.
    bool over_limit = false;
    // The body length that the reply's head announced, -1 when it announced none.
    std::int64_t announced_length = -1;

    // The body as UTF-8 text: a byte-order mark wins, else the charset of the Content-Type
    // (UTF-8 when none is named); malformed sequences are replaced by U+FFFD.
    std::string text() const;
};

// One POST of `body` to `url` with a limit on the whole exchange and on the reply body's
// length (a longer body is not read: see Response::over_limit). Only the headers the client
// needs itself are sent (no Content-Type). Redirects are followed over http and https only;
// TLS peers are verified. Any transport failure gives NetError with the client's error.
Result<Response> post(const std::string& url, std::string_view body,
                      std::chrono::milliseconds time_limit, std::size_t body_limit);

}  // namespace velmora::http
