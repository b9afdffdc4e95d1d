/*
 * Tests parse_url against WHATWG-style normalisation. Each table pairs an input with its expected
 * serialised href and host, its refusal text or its last path segment. Each loop parses every
 * input and attaches that input to any failure message. A successful parse exposes href(), an
 * optional host and last_path_segment(). A failed parse exposes an error with a debug text and a
 * user-facing display text.
 */
#include "util/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

TEST(ParseUrl, NormalisesAsTheWhatwgRulesDo) {
    // In order, the cases cover: scheme and host lowercased; outer blanks trimmed and inner tabs
    // and newlines removed; default ports dropped only for their own scheme; backslashes read as
    // slashes; dot segments resolved, including percent-encoded ones and ones above the root;
    // unsafe path, query and fragment characters percent-encoded; hex, single-number and octal
    // IPv4 forms folded to dotted decimal; IPv6 compressed at the longest zero run, with a single
    // zero left uncompressed. The non-special foo scheme keeps the host's case.
    const struct {
        std::string input;
        std::string href;
        std::string host;
    } cases[] = {
        {"HTTP://Example.COM/Pkg.zip", "http://example.com/Pkg.zip", "example.com"},
        {"  http://h/a.zip \n", "http://h/a.zip", "h"},
        {"http://h/a\t\nb.zip", "http://h/ab.zip", "h"},
        {"http://h", "http://h/", "h"},
        {"http://h:80/a", "http://h/a", "h"},
        {"https://h:443/a", "https://h/a", "h"},
        {"http://h:0081/a", "http://h:81/a", "h"},
        {"https://h:80/a", "https://h:80/a", "h"},
        {"http:\\\\h\\dir\\a.zip", "http://h/dir/a.zip", "h"},
        {"http:h/a", "http://h/a", "h"},
        {"http:///a", "http://a/", "a"},
        {"http://u:p@h/a", "http://u:p@h/a", "h"},
        {"http://h/a/./b/../c.zip", "http://h/a/c.zip", "h"},
        {"http://h/a/%2e%2E/c", "http://h/c", "h"},
        {"http://h/a/..", "http://h/", "h"},
        {"http://h/../../x", "http://h/x", "h"},
        {"http://h/a b/\"c\"<>`{}", "http://h/a%20b/%22c%22%3C%3E%60%7B%7D", "h"},
        {"http://h/caf\xC3\xA9.zip", "http://h/caf%C3%A9.zip", "h"},
        {"http://h/a%2Fb", "http://h/a%2Fb", "h"},
        {"http://h/p?q=a b'c#f g", "http://h/p?q=a%20b%27c#f%20g", "h"},
        {"http://h/p#frag?not-query", "http://h/p#frag?not-query", "h"},
        {"http://%41%42.example/", "http://ab.example/", "ab.example"},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/a", "127.0.0.1"},
        {"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://2130706433/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://0177.0.0.01/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://1.2.3.4./", "http://1.2.3.4/", "1.2.3.4"},
        {"http://[::1]:18620/a", "http://[::1]:18620/a", "[::1]"},
        {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/", "[::1]"},
        {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/", "[2001:db8::1:0:0:1]"},
        {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/", "[1:0:0:2::3]"},
        {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/", "[::ffff:c0a8:1]"},
        {"http://[1:2:3:4:5:6:7::]/", "http://[1:2:3:4:5:6:7:0]/", "[1:2:3:4:5:6:7:0]"},
        {"foo://Host/a/../b", "foo://Host/b", "Host"},
    };
    for (const auto& c : cases) {
        const auto url = parse_url(c.input);
        // The text streamed after ASSERT_TRUE is only evaluated when the assertion fails, so
        // url.error() is read only for a failed parse.
        ASSERT_TRUE(url) << c.input << ": " << url.error().debug;
        EXPECT_EQ(url->href(), c.href) << c.input;
        EXPECT_EQ(url->host.value_or("<none>"), c.host) << c.input;
    }
}

TEST(ParseUrl, RefusesInvalidText) {
    // Inputs with no usable scheme fail as relative URLs because no base URL is given. This
    // includes the empty string, a bare path, a bare address and a scheme that starts with a
    // digit.
    const struct {
        std::string input;
        std::string display;
    } cases[] = {
        {"", "relative URL without a base"},
        {"/pkg.zip", "relative URL without a base"},
        {"127.0.0.1/pkg.zip", "relative URL without a base"},
        {"1http://h/", "relative URL without a base"},
        {"http://", "empty host"},
        {"http://u@/a", "empty host"},
        {"http://h:port/", "invalid port number"},
        {"http://h:65536/", "invalid port number"},
        {"http://h:-1/", "invalid port number"},
        {"http://1.2.3.256/", "invalid IPv4 address"},
        {"http://1.2.3.4.5/", "invalid IPv4 address"},
        {"http://08/", "invalid IPv4 address"},
        {"http://[::1/", "invalid IPv6 address"},
        {"http://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
        {"http://[1::2::3]/", "invalid IPv6 address"},
        {"http://[:1]/", "invalid IPv6 address"},
        {"http://[g::1]/", "invalid IPv6 address"},
        {"http://a<b/", "invalid domain character"},
        {"http://a%20b/", "invalid domain character"},
        {"http://caf\xC3\xA9.example/", "invalid international domain name"},
    };
    for (const auto& c : cases) {
        const auto url = parse_url(c.input);
        // url->href() is only evaluated when the assertion fails, that is, when an input that
        // should be refused has parsed.
        ASSERT_FALSE(url) << c.input << " parsed as " << url->href();
        EXPECT_EQ(url.error().display, c.display) << c.input;
    }
}

// mailto, data and a non-special path-only URL parse without any host and reprint unchanged. The
// file URL instead has a host that is present but empty.
TEST(ParseUrl, UrlsWithoutAnAuthorityHaveNoHost) {
    for (const std::string input :
         {"mailto:someone@example.com", "data:text/plain,x", "foo:/a/b"}) {
        const auto url = parse_url(input);
        ASSERT_TRUE(url) << input;
        EXPECT_FALSE(url->host.has_value()) << input;
        EXPECT_EQ(url->href(), input);
    }
    const auto file = parse_url("file:///tmp/pkg.zip");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->host, "");
    EXPECT_EQ(file->href(), "file:///tmp/pkg.zip");
}

TEST(ParseUrl, LastPathSegment) {
    // The segment excludes the query. It is empty for a trailing slash and for a bare host, whose
    // path serialises as "/". It stays percent-encoded, and it is absent for the mailto URL.
    const struct {
        std::string input;
        std::optional<std::string> segment;
    } cases[] = {
        {"http://h/dir/pkg.zip?x=1", "pkg.zip"}, {"http://h/dir/", ""},      {"http://h", ""},
        {"http://h/a%20b.zip", "a%20b.zip"},     {"mailto:x", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = parse_url(c.input);
        ASSERT_TRUE(url) << c.input;
        const auto segment = url->last_path_segment();
        // Converts whatever optional type last_path_segment returns into an optional string, so
        // that absent and present results compare alike against the table.
        EXPECT_EQ(segment ? std::optional<std::string>(*segment) : std::nullopt, c.segment)
            << c.input;
    }
}

}  // namespace
}  // namespace velmora
