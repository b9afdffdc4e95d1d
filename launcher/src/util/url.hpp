#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/result.hpp"

namespace velmora {

// An absolute URL in the normalised form of the WHATWG URL rules: lower-case scheme and
// domain, canonical IPv4 and IPv6 hosts, default ports dropped, dot segments resolved and
// the path, query and fragment percent-encoded as the rules leave them. International
// domain names are refused.
struct Url {
    std::string scheme;  // without its colon
    std::string username;
    std::string password;
    std::optional<std::string> host;  // as text, IPv6 in brackets; none without an authority
    std::optional<std::uint16_t> port;
    std::string path;  // "/a/b", or an opaque path ("mailto:x" has "x")
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The whole URL written back as text.
    std::string href() const;
    // The last segment of a hierarchical path; none for an opaque path.
    std::optional<std::string_view> last_path_segment() const;
};

// Parses an absolute URL; the error names what made the text invalid.
Result<Url, ComponentError> parse_url(std::string_view text);

}  // namespace velmora
