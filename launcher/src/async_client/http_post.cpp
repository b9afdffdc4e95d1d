/*
 * Sends one POST through a curl easy handle and gathers the reply into a Response, whose body is
 * capped at body_limit bytes. post sets the shared request options, the body and an overall time
 * limit, then records the status, Content-Type and announced length. Response::text later decodes
 * the body into UTF-8. A byte-order mark wins; otherwise the charset parameter of the Content-Type
 * picks little- or big-endian UTF-16, or UTF-8.
 */
#include "async_client/http_post.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>

#include "async_client/curl_easy.hpp"
#include "async_client/curl_error.hpp"
#include "base/text.hpp"
#include "platform/ascii_case.hpp"

namespace velmora::http {

namespace {

enum class TextEncoding { Utf8, Utf16Le, Utf16Be };

// The charset parameter of a Content-Type value, lower-case, without quotes; empty if none.
std::string charset_of(std::string_view content_type) {
    // Lowering the whole value lets Charset=UTF-16LE match and gives the label in lower case.
    const std::string type = platform::ascii_lowercase(content_type);
    const std::size_t at = type.find("charset=");
    if (at == std::string::npos) {
        return {};
    }
    // 8 is the length of charset=; for text/plain; charset="utf-16"; q=1 the value is cut at the
    // semicolon, trimmed and unquoted to utf-16.
    std::string_view value = std::string_view(type).substr(at + 8);
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// The encoding a charset label names. Labels of ASCII-compatible encodings other than
// UTF-8 read as UTF-8: they agree on every ASCII byte, which is all a reply text may hold.
TextEncoding encoding_of(std::string_view charset) {
    // Without a byte-order mark, these labels read as little-endian UTF-16.
    static constexpr std::array<std::string_view, 7> kUtf16Le = {
        "utf-16le", "utf-16", "unicode", "ucs-2", "csunicode", "iso-10646-ucs-2", "unicodefeff"};
    if (std::find(kUtf16Le.begin(), kUtf16Le.end(), charset) != kUtf16Le.end()) {
        return TextEncoding::Utf16Le;
    }
    if (charset == "utf-16be" || charset == "unicodefffe") {
        return TextEncoding::Utf16Be;
    }
    return TextEncoding::Utf8;
}

// UTF-16 code units as UTF-8; lone surrogates and a trailing odd byte become U+FFFD.
std::string utf16_to_utf8_lossy(std::string_view bytes, bool big_endian) {
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return big_endian ? (a << 8) | b : (b << 8) | a;
    };
    constexpr char32_t kReplacement = 0xFFFD;
    std::string out;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        // next is 0 when no whole unit follows, so a high surrogate in the last unit becomes
        // U+FFFD.
        const char32_t next = i + 3 < bytes.size() ? unit(i + 2) : 0;
        if (u >= 0xD800 && u <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low
            // surrogate is skipped.
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
            i += 2;
        } else {
            append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
        }
    }
    // Only an odd byte count leaves one byte here.
    if (i < bytes.size()) {
        append_utf8(out, kReplacement);
    }
    return out;
}

std::string decode_text(std::string_view bytes, TextEncoding encoding) {
    // A byte-order mark overrides the charset label and is stripped before decoding.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return to_utf8_lossy(bytes.substr(3));
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return utf16_to_utf8_lossy(bytes.substr(2), false);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return utf16_to_utf8_lossy(bytes.substr(2), true);
    }
    switch (encoding) {
        case TextEncoding::Utf16Le:
            return utf16_to_utf8_lossy(bytes, false);
        case TextEncoding::Utf16Be:
            return utf16_to_utf8_lossy(bytes, true);
        case TextEncoding::Utf8:
            break;
    }
    return to_utf8_lossy(bytes);
}

// The reply being read and the length past which its body is refused.
struct Reading {
    Response& response;
    std::size_t limit;
};

size_t append_body(char* data, size_t size, size_t count, void* user) {
    auto& reading = *static_cast<Reading*>(user);
    std::string& body = reading.response.body;
    const std::size_t length = size * count;
    // The check compares against the remaining room, so no sum can overflow. body never grows past
    // limit, so the subtraction stays non-negative. With limit 10, body 8 and a piece of 3, 3 > 2
    // refuses it.
    if (length > reading.limit - body.size()) {
        reading.response.over_limit = true;
        return 0;  // ends the transfer
    }
    body.append(data, length);
    return length;
}

}  // namespace

std::string Response::text() const {
    return decode_text(body, encoding_of(charset_of(content_type)));
}

Result<Response> post(const std::string& url, std::string_view body,
                      std::chrono::milliseconds time_limit, std::size_t body_limit) {
    global_init_once();
    Easy easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) {
        return transfer_error(CURLE_FAILED_INIT, "");
    }
    // Drop the form content type and the 100-continue wait curl would add on its own.
    HeaderList headers(curl_slist_append(curl_slist_append(nullptr, "Content-Type:"), "Expect:"),
                       &curl_slist_free_all);
    Response response;
    Reading reading{response, body_limit};
    char detail[CURL_ERROR_SIZE] = {};
    CURL* h = easy.get();
    set_request_options(h, url, headers.get(), detail);
    // curl does not copy POSTFIELDS; body stays alive because the transfer ends inside this call.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    // An explicit size lets the body hold zero bytes and need no terminator.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reading);
    const CURLcode code = curl_easy_perform(h);
    // Stays -1 when the reply announced no length.
    curl_off_t announced = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    response.announced_length = announced;
    // A capped reply is returned with its partial body and over_limit set, instead of the write
    // error curl reports.
    if (code != CURLE_OK && !response.over_limit) {
        return transfer_error(code, detail);
    }
    char* content_type = nullptr;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    // The Content-Type string belongs to the handle, so it is copied before easy is cleaned up.
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
        response.content_type = content_type;
    }
    return response;
}

}  // namespace velmora::http
