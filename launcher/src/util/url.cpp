/*
 * Parses absolute URL texts into a Url and writes them back with href. parse_url cleans the text,
 * reads the scheme, cuts the fragment and query off the end, takes the authority when there is
 * one, fills in user info, port and host from it, and then parses the path. Special schemes (those
 * listed with a default port, file among them) take backslashes as separators, a lower-case ASCII
 * or IP host and dot-segment resolution. Every failure is a ComponentError built from a readable
 * text and a short name.
 */
#include "util/url.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "base/result.hpp"

namespace velmora {

namespace {

using ParseResult = Result<Url, ComponentError>;

// The readable text comes first, then the short name; each helper below builds one fixed pair.
ComponentError url_error(std::string_view display, std::string_view debug) {
    return {std::string(display), std::string(debug)};
}

ComponentError relative_url() {
    return url_error("relative URL without a base", "RelativeUrlWithoutBase");
}
ComponentError empty_host() {
    return url_error("empty host", "EmptyHost");
}
ComponentError invalid_port() {
    return url_error("invalid port number", "InvalidPort");
}
ComponentError invalid_ipv4() {
    return url_error("invalid IPv4 address", "InvalidIpv4Address");
}
ComponentError invalid_ipv6() {
    return url_error("invalid IPv6 address", "InvalidIpv6Address");
}
ComponentError invalid_domain_character() {
    return url_error("invalid domain character", "InvalidDomainCharacter");
}
ComponentError international_domain() {
    return url_error("invalid international domain name", "IdnaError");
}

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
int hex_value(char c) {
    return is_digit(c) ? c - '0' : lower(c) - 'a' + 10;
}

// The scheme's default port, or -1 when it is not a special scheme (file has no port).
int special_port(std::string_view scheme) {
    // Callers test for a result of 0 or more to tell a special scheme; file's 0 only marks it as
    // one.
    static constexpr std::array<std::pair<std::string_view, int>, 6> kSpecial = {
        {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}, {"file", 0}}};
    for (const auto& [name, port] : kSpecial) {
        if (name == scheme) {
            return port;
        }
    }
    return -1;
}

// The code points each URL component percent-encodes, beyond C0 controls and non-ASCII.
enum class EncodeSet { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

bool needs_encoding(unsigned char code, EncodeSet set) {
    // Bytes below space, DEL and every byte of a multibyte UTF-8 character are encoded in each
    // set, so "é" becomes "%C3%A9".
    if (code < 0x20 || code > 0x7E) {
        return true;
    }
    const auto c = static_cast<char>(code);  // printable ASCII from here on
    constexpr std::string_view kFragment = " \"<>`";
    constexpr std::string_view kQuery = " \"#<>";
    constexpr std::string_view kPath = " \"#<>?`{}";
    constexpr std::string_view kUserinfo = " \"#<>?`{}/:;=@[\\]^|";
    switch (set) {
        case EncodeSet::C0:
            return false;
        case EncodeSet::Fragment:
            return kFragment.find(c) != std::string_view::npos;
        case EncodeSet::Query:
            return kQuery.find(c) != std::string_view::npos;
        case EncodeSet::SpecialQuery:
            // Special-scheme queries also encode the apostrophe: "?a'b" becomes "?a%27b".
            return c == '\'' || kQuery.find(c) != std::string_view::npos;
        case EncodeSet::Path:
            return kPath.find(c) != std::string_view::npos;
        case EncodeSet::Userinfo:
            return kUserinfo.find(c) != std::string_view::npos;
    }
    return false;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (needs_encoding(static_cast<unsigned char>(c), set)) {
            fmt::format_to(std::back_inserter(out), "%{:02X}", static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a complete escape decodes; "%4" at the end or "%zz" is copied as written.
        if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Leading and trailing C0 controls and blanks go; tabs and line ends go everywhere.
std::string clean_input(std::string_view text) {
    const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && is_c0_or_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_c0_or_space(text.back())) {
        text.remove_suffix(1);
    }
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out),
                 [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
    return out;
}

// One IPv4 part: decimal, 0x-prefixed hexadecimal or 0-prefixed octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) {
        return std::nullopt;
    }
    int radix = 10;
    // "0x" alone leaves nothing after the prefix and reads as 0; a lone "0" is decimal.
    if (part.size() >= 2 && part[0] == '0' && lower(part[1]) == 'x') {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    if (part.empty()) {
        return 0;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value, radix);
    // A value too long for 64 bits but made only of valid digits saturates, so the caller's range
    // check refuses it like any other number that is too large.
    if (error == std::errc::result_out_of_range && end == part.data() + part.size()) {
        return UINT64_MAX;
    }
    if (error != std::errc() || end != part.data() + part.size()) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(separator, at);
        // With npos the substring runs to the end; the result always has at least one part, and
        // "a..b" gives an empty middle part.
        parts.push_back(text.substr(at, next - at));
        if (next == std::string_view::npos) {
            return parts;
        }
        at = next + 1;
    }
}

// True when the host's last dot-separated label is a number, so it must be an IPv4 address.
bool ends_in_number(std::string_view host) {
    auto parts = split(host, '.');
    // One trailing dot is ignored: "1.2.3.4." ends in "4".
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    // Examples: "example.com" does not end in a number, while "a.12" and "a.0x1F" do.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) {
        return true;
    }
    return last.size() >= 2 && last[0] == '0' && lower(last[1]) == 'x' &&
           std::all_of(last.begin() + 2, last.end(), is_hex);
}

Result<std::string, ComponentError> parse_ipv4(std::string_view host) {
    auto parts = split(host, '.');
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return invalid_ipv4();
    }
    std::uint64_t address = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto number = ipv4_number(parts[i]);
        const bool last = i + 1 == parts.size();
        const std::uint64_t limit = last ? std::uint64_t{1} << (8 * (5 - parts.size())) : 256;
        if (!number || *number >= limit) {
            return invalid_ipv4();
        }
        // Earlier part i lands in byte 3 - i counting from the low end, and the last part is added
        // as it is.
        address = last ? address + *number : address + (*number << (8 * (3 - i)));
    }
    return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                       address & 0xFF);
}

using Ipv6Pieces = std::array<std::uint16_t, 8>;

// The dotted IPv4 tail of an IPv6 address, written into two pieces.
bool parse_ipv6_tail(std::string_view text, Ipv6Pieces& pieces, int& piece) {
    // The four bytes need two free pieces, so at most six may be filled already.
    if (piece > 6) {
        return false;
    }
    const auto parts = split(text, '.');
    if (parts.size() != 4) {
        return false;
    }
    for (std::size_t j = 0; j < parts.size(); ++j) {
        const std::string_view part = parts[j];
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0') ||
            !std::all_of(part.begin(), part.end(), is_digit)) {
            return false;
        }
        const int value = std::stoi(std::string(part));
        if (value > 255) {
            return false;
        }
        pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + value);
        piece += static_cast<int>(j % 2);
    }
    return true;
}

std::optional<Ipv6Pieces> parse_ipv6_pieces(std::string_view text) {
    Ipv6Pieces pieces{};
    int piece = 0;
    std::optional<int> compress;
    std::size_t i = 0;
    if (text.starts_with("::")) {
        i = 2;
        compress = piece;
    } else if (text.starts_with(":")) {
        return std::nullopt;
    }
    while (i < text.size()) {
        if (piece == 8) {
            return std::nullopt;
        }
        if (text[i] == ':') {
            // A colon at this point is the second of a "::", and only one "::" is allowed.
            if (compress) {
                return std::nullopt;
            }
            ++i;
            compress = piece;
            continue;
        }
        std::size_t length = 0;
        int value = 0;
        while (length < 4 && i + length < text.size() && is_hex(text[i + length])) {
            value = value * 16 + hex_value(text[i + length]);
            ++length;
        }
        // Hex digits followed by a dot were the first byte of an IPv4 tail, which is re-read from
        // the same position in decimal and must end the text.
        if (i + length < text.size() && text[i + length] == '.') {
            if (length == 0 || !parse_ipv6_tail(text.substr(i), pieces, piece)) {
                return std::nullopt;
            }
            i = text.size();
            break;
        }
        i += length;
        if (i < text.size() && text[i] == ':') {
            // A colon that ends the text, as in "1:", refuses the address.
            if (++i == text.size()) {
                return std::nullopt;
            }
        } else if (i < text.size()) {
            return std::nullopt;
        }
        pieces[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // The pieces after "::" move to the end and zeros fill the gap: "1::2" gives
        // 1,0,0,0,0,0,0,2.
        std::rotate(pieces.begin() + *compress, pieces.begin() + piece, pieces.end());
    } else if (piece != 8) {
        return std::nullopt;
    }
    return pieces;
}

// Lower-case hex pieces, the first longest run of two or more zero pieces written as "::".
std::string serialise_ipv6(const Ipv6Pieces& pieces) {
    int best = -1;
    // best_length starts at 1, so a single zero piece is never shortened; the strict comparison
    // keeps the first of equal runs.
    int best_length = 1;
    for (int start = 0; start < 8;) {
        int end = start;
        while (end < 8 && pieces[end] == 0) {
            ++end;
        }
        if (end - start > best_length) {
            best = start;
            best_length = end - start;
        }
        start = end == start ? start + 1 : end;
    }
    // Example: 1,0,0,2,0,0,0,3 gives "[1:0:0:2::3]", and all zeros give "[::]".
    std::string out = "[";
    for (int i = 0; i < 8; ++i) {
        if (i == best) {
            // At the start the run writes "::"; elsewhere the previous piece's colon is already
            // written, so one more colon makes "::".
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        fmt::format_to(std::back_inserter(out), "{:x}", pieces[i]);
        if (i < 7) {
            out += ':';
        }
    }
    return out + "]";
}

Result<std::string, ComponentError> parse_ipv6(std::string_view bracketed) {
    // Callers have checked the leading "["; here the text needs a closing "]", and the pieces are
    // parsed between the two.
    if (bracketed.size() < 2 || bracketed.back() != ']') {
        return invalid_ipv6();
    }
    const auto pieces = parse_ipv6_pieces(bracketed.substr(1, bracketed.size() - 2));
    if (!pieces) {
        return invalid_ipv6();
    }
    return serialise_ipv6(*pieces);
}

// The host of a special scheme: IPv6, IPv4 or an ASCII domain in lower case.
Result<std::string, ComponentError> parse_special_host(std::string_view text) {
    if (text.starts_with("[")) {
        return parse_ipv6(text);
    }
    // Decoding comes first, so "%2F" turns into "/" and is refused, and "EXAMPLE.com" becomes
    // "example.com" below.
    std::string domain = percent_decode(text);
    constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
    for (char& c : domain) {
        const auto byte = static_cast<unsigned char>(c);
        // Non-ASCII, whether raw or decoded, is refused; international names are not converted.
        if (byte > 0x7F) {
            return international_domain();
        }
        if (byte < 0x20 || byte == 0x7F || kForbidden.find(c) != std::string_view::npos) {
            return invalid_domain_character();
        }
        c = lower(c);
    }
    if (domain.empty()) {
        return empty_host();
    }
    return ends_in_number(domain) ? parse_ipv4(domain)
                                  : Result<std::string, ComponentError>(domain);
}

// The host of any other scheme: kept as written apart from percent-encoding.
Result<std::string, ComponentError> parse_opaque_host(std::string_view text) {
    if (text.starts_with("[")) {
        return parse_ipv6(text);
    }
    // Unlike the special form, "%" is allowed here and kept undecoded; only controls and non-ASCII
    // bytes are encoded.
    constexpr std::string_view kForbidden = " #/:<>?@[\\]^|";
    if (std::any_of(text.begin(), text.end(), [&](char c) {
            return c == '\0' || kForbidden.find(c) != std::string_view::npos;
        })) {
        return invalid_domain_character();
    }
    return percent_encode(text, EncodeSet::C0);
}

bool is_double_dot(std::string_view segment) {
    std::string folded(segment);
    // Case folding lets "%2E%2e" and ".%2E" count as "..".
    std::transform(folded.begin(), folded.end(), folded.begin(), lower);
    return folded == ".." || folded == ".%2e" || folded == "%2e." || folded == "%2e%2e";
}

bool is_single_dot(std::string_view segment) {
    return segment == "." || segment == "%2e" || segment == "%2E";
}

// A hierarchical path with its dot segments resolved; backslashes separate in special URLs.
std::string parse_path(std::string_view text, bool special) {
    std::vector<std::string> segments;
    const auto is_separator = [&](char c) { return c == '/' || (special && c == '\\'); };
    // One leading separator is dropped; an empty non-special path stays empty, while an empty
    // special path becomes "/".
    if (!text.empty() && is_separator(text.front())) {
        text.remove_prefix(1);
    } else if (text.empty() && !special) {
        return {};
    }
    for (;;) {
        const auto end = std::find_if(text.begin(), text.end(), is_separator);
        const std::string_view segment(text.begin(), end);
        const bool last = end == text.end();
        // ".." removes the previous segment but never climbs above the root: "/a/b/../c" gives
        // "/a/c", and "/../a" gives "/a".
        if (is_double_dot(segment)) {
            if (!segments.empty()) {
                segments.pop_back();
            }
            // A final ".." or "." leaves a trailing slash: "/a/b/.." gives "/a/".
            if (last) {
                segments.emplace_back();
            }
        } else if (is_single_dot(segment)) {
            if (last) {
                segments.emplace_back();
            }
        } else {
            segments.push_back(percent_encode(segment, EncodeSet::Path));
        }
        if (last) {
            break;
        }
        text.remove_prefix(segment.size() + 1);
    }
    std::string path;
    for (const auto& segment : segments) {
        path += '/';
        path += segment;
    }
    return path;
}

// Where the port starts: the first colon outside the brackets of an IPv6 address.
std::size_t port_colon(std::string_view authority) {
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == ':' && !in_brackets) {
            return i;
        }
        // Example: in "[::1]:8080" the colons inside the brackets are passed over, and the port
        // colon is found at index 5.
        in_brackets = authority[i] == '[' || (in_brackets && authority[i] != ']');
    }
    return std::string_view::npos;
}

// Fills user name, password, host and port from the text between "//" and the path.
std::optional<ComponentError> parse_authority(std::string_view authority, Url& url) {
    const bool special = special_port(url.scheme) >= 0;
    // The last "@" ends the user info, so an earlier "@" stays in it and is encoded as "%40"; the
    // first ":" inside splits the user name from the password.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        const std::size_t colon = userinfo.find(':');
        url.username = percent_encode(userinfo.substr(0, colon), EncodeSet::Userinfo);
        if (colon != std::string_view::npos) {
            url.password = percent_encode(userinfo.substr(colon + 1), EncodeSet::Userinfo);
        }
        authority.remove_prefix(at + 1);
        // Nothing after the "@", as in "user@", is an empty host for every scheme.
        if (authority.empty()) {
            return empty_host();
        }
    }
    const std::size_t colon = port_colon(authority);
    const std::string_view host_text = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
        const std::string_view port_text = authority.substr(colon + 1);
        if (!std::all_of(port_text.begin(), port_text.end(), is_digit)) {
            return invalid_port();
        }
        if (!port_text.empty()) {
            unsigned long port = 0;
            const auto [end, error] =
                std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
            if (error != std::errc() || port > 65535) {
                return invalid_port();
            }
            if (static_cast<int>(port) != special_port(url.scheme)) {
                url.port = static_cast<std::uint16_t>(port);
            }
        }
    }
    if (host_text.empty()) {
        // Special schemes other than file need a host; file and other schemes keep an empty one,
        // which href still writes as "//".
        if (special && url.scheme != "file") {
            return empty_host();
        }
        url.host = "";
        return std::nullopt;
    }
    auto host = special ? parse_special_host(host_text) : parse_opaque_host(host_text);
    VELMORA_TRY(host);
    url.host = std::move(host).value();
    return std::nullopt;
}

// Splits "?query#fragment" off the end of `rest` into the URL.
std::string_view take_query_and_fragment(std::string_view rest, Url& url) {
    const bool special = special_port(url.scheme) >= 0;
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.fragment = percent_encode(rest.substr(hash + 1), EncodeSet::Fragment);
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        url.query = percent_encode(rest.substr(question + 1),
                                   special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        rest = rest.substr(0, question);
    }
    return rest;
}

std::optional<std::string> parse_scheme(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos || !is_alpha(text[0])) {
        return std::nullopt;
    }
    std::string scheme;
    for (const char c : text.substr(0, colon)) {
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
        scheme += lower(c);
    }
    return scheme;
}

// Takes the authority off the front of `rest` when the URL has one.
std::optional<std::string_view> take_authority(std::string_view& rest, std::string_view scheme) {
    const bool special = special_port(scheme) >= 0;
    const auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    if (special && scheme != "file") {
        while (!rest.empty() && is_slash(rest.front())) {
            rest.remove_prefix(1);
        }
    } else if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
        rest.remove_prefix(2);
    } else {
        return std::nullopt;
    }
    // The authority ends at the next separator, which stays in rest to start the path.
    const auto end = std::find_if(rest.begin(), rest.end(), is_slash);
    const std::string_view authority(rest.begin(), end);
    rest.remove_prefix(authority.size());
    return authority;
}

}  // namespace

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            // The password and its ":" appear only when it is non-empty; the user info appears
            // when either part is.
            out += password.empty() ? "" : ":" + password;
            out += '@';
        }
        out += *host;
        out += port ? fmt::format(":{}", *port) : "";
    } else if (path.starts_with("//")) {
        // Without a host, a path beginning "//" would reparse as an authority; "/." keeps it a
        // path, e.g. "x:/.//a" parses to path "//a" and writes back the same text.
        out += "/.";
    }
    out += path;
    out += query ? "?" + *query : "";
    out += fragment ? "#" + *fragment : "";
    return out;
}

std::optional<std::string_view> Url::last_path_segment() const {
    if (!path.starts_with("/")) {
        return std::nullopt;
    }
    // "/a/b.zip" gives "b.zip", "/a/" gives an empty segment, and an opaque path gives none.
    return std::string_view(path).substr(path.rfind('/') + 1);
}

ParseResult parse_url(std::string_view text) {
    const std::string input = clean_input(text);
    Url url;
    auto scheme = parse_scheme(input);
    if (!scheme) {
        return relative_url();
    }
    url.scheme = std::move(*scheme);
    const bool special = special_port(url.scheme) >= 0;
    std::string_view rest =
        take_query_and_fragment(std::string_view(input).substr(url.scheme.size() + 1), url);
    if (const auto authority = take_authority(rest, url.scheme)) {
        if (auto error = parse_authority(*authority, url)) {
            return std::move(*error);
        }
    } else if (special) {
        // Among special schemes only file can lack an authority, as in "file:/a"; it still gets an
        // empty host.
        url.host = "";
    }
    // A non-special URL with no host and no leading "/" has an opaque path: "mailto:x@y" keeps
    // "x@y", with only controls and non-ASCII encoded.
    const bool hierarchical = url.host || rest.starts_with("/") || special;
    url.path = hierarchical ? parse_path(rest, special) : percent_encode(rest, EncodeSet::C0);
    return url;
}

}  // namespace velmora
