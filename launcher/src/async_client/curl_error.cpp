/*
 * Turns curl easy and multi failure codes into NetError values whose debug text adds the numeric
 * code.
 */
#include "async_client/curl_error.hpp"

#include <fmt/format.h>

namespace velmora::http {

namespace {

LauncherError net_error(std::string description, int code) {
    std::string debug =
        fmt::format("CurlError {{ code: {}, description: {} }}", code, debug_quoted(description));
    return LauncherError::NetError({std::move(description), std::move(debug)});
}

}  // namespace

LauncherError transfer_error(CURLcode code, const char* detail) {
    // An empty detail buffer falls back to the code's generic text.
    return net_error(*detail != '\0' ? detail : curl_easy_strerror(code), static_cast<int>(code));
}

LauncherError multi_error(CURLMcode code) {
    return net_error(curl_multi_strerror(code), static_cast<int>(code));
}

}  // namespace velmora::http
