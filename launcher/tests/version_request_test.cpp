/*
 * Tests the version check from end to end. Covered are the ULID helpers, the request text and the
 * device id, and sealing the request into a compressed base64 cipher envelope. Also covered are
 * opening and validating sealed replies, decoding reply bodies to text, and full exchanges against
 * a local node version service and a scripted raw server. A global environment points the launcher
 * logger at one temporary log file, which several tests read back to check what was and was not
 * logged. The VersionExchange fixture starts the service once per suite, resets it before each
 * test, and gives each test its own config folder, install base and machine-id file.
 */
#include "profile/version_request.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <tuple>

#include "async_client/http_post.hpp"
#include "base/logger.hpp"
#include "inflate.hpp"
#include "profile/cipher_envelope.hpp"
#include "scripted_server.hpp"
#include "testing/devservice.hpp"
#include "testing/files.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"
#include "util/ulid.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The test key, shared with the version service started below.
constexpr std::string_view kKey = "0123456789abcdef";
// The 32 ULID digits in value order; is_ulid and ulid_millis both depend on this order.
constexpr const char* kCrockford = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Display text expected whenever the reply cannot be decoded and opened; several different faults
// share it.
constexpr const char* kUnreadable = "the remote json response is can not decrypt to json";
// The machine identifier as the system file holds it, and as its text.
constexpr const char* kMachineIdFile = "4c4c4544-0042-3510-8052-b4c04f4e4d32\n";
constexpr const char* kMachineId = "4c4c4544-0042-3510-8052-b4c04f4e4d32";

// True for exactly 26 characters, all taken from the ULID digit set; the range of the first digit
// is not checked.
bool is_ulid(const std::string& text) {
    return text.size() == 26 && text.find_first_not_of(kCrockford) == std::string::npos;
}

// Decodes the first ten digits, which carry the millisecond time, as base 32 using each digit's
// position in kCrockford as its value. For example, "0000000001" gives 1 and "0000000010" gives
// 32.
std::uint64_t ulid_millis(const std::string& ulid) {
    std::uint64_t value = 0;
    for (char c : ulid.substr(0, 10)) {
        value = value * 32 + std::string_view(kCrockford).find(c);
    }
    return value;
}

// The launcher log of this test program, set up once in a folder of its own.
const fs::path& log_file() {
    // Function-local statics create a single folder and path on first use, shared by every test in
    // the program; the folder is removed when the program exits.
    static const TempDir folder;
    static const fs::path path = folder / "launcher.log";
    return path;
}

class LogEnvironment : public ::testing::Environment {
public:
    // Runs once before the first test, so log lines written by any test land in log_file().
    void SetUp() override {
        log::init_logger(log_file().parent_path(), "launcher.log", log::Level::Debug, false);
    }
};
// Registering during static initialisation lets gtest own and run the environment without any code
// in main.
const auto* const kLogEnvironment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

// ---------------------------------------------------------------------------------------------
// ULID

TEST(Ulid, EncodesTimeThenRandomnessInCrockfordBase32) {
    const std::array<std::uint8_t, 10> random = {0xd6, 0x76, 0x4c, 0x61, 0xef,
                                                 0xb9, 0x93, 0x02, 0xbd, 0x5b};
    EXPECT_EQ(util::encode_ulid(1469918176385, random), "01ARYZ6S41TSV4RRFFQ69G5FAV");
    EXPECT_EQ(util::encode_ulid(0, {}), "00000000000000000000000000");
    std::array<std::uint8_t, 10> ones{};
    ones.fill(0xFF);
    // Ten digits give 50 bits for a 48-bit time. The largest time therefore starts with 7, which
    // uses three bits, and all-ones randomness fills the remaining 16 digits with Z.
    EXPECT_EQ(util::encode_ulid(0xFFFF'FFFF'FFFF, ones), "7ZZZZZZZZZZZZZZZZZZZZZZZZZ");
}

TEST(Ulid, NewOnesCarryTheCurrentTimeAndFreshRandomness) {
    const auto now = [] {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
    };
    // The encoded time must fall between two clock reads taken around both calls.
    const std::uint64_t before = now();
    const std::string first = util::new_ulid();
    const std::string second = util::new_ulid();
    const std::uint64_t after = now();
    for (const std::string& ulid : {first, second}) {
        ASSERT_TRUE(is_ulid(ulid)) << ulid;
        EXPECT_GE(ulid_millis(ulid), before);
        EXPECT_LE(ulid_millis(ulid), after);
    }
    // Both ULIDs may carry the same millisecond, so only their random parts after the ten time
    // digits must differ.
    EXPECT_NE(first.substr(10), second.substr(10));
}

// ---------------------------------------------------------------------------------------------
// The request

TEST(VersionRequestText, IsCompactJsonAndADebugMap) {
    // The udid holds a quote and a newline to show that both forms escape them. json() is compact,
    // while debug() adds a space after each colon and comma.
    const VersionRequest request{"5028", "id \"1\"\n"};
    EXPECT_EQ(request.json(), R"({"channelId":"5028","udid":"id \"1\"\n"})");
    EXPECT_EQ(request.debug(), R"({"channelId": "5028", "udid": "id \"1\"\n"})");
}

TEST(DeviceId, IsTheMachineIdTextWithoutTheFilesLineEnd) {
    const TempDir dir;
    // The same id must come back whether or not the file ends with a newline.
    for (const std::string text : {kMachineIdFile, kMachineId}) {
        write_file(dir / "machine-id", text);
        EXPECT_EQ(device_id(dir / "machine-id"), kMachineId);
    }
}

TEST(DeviceId, IsANewUlidEachTimeTheMachineIdCannotBeUsed) {
    const TempDir dir;
    write_file(dir / "empty", "");
    write_file(dir / "not-utf8", "\xff\xfe");
    // A missing file, an empty file, bytes that are not UTF-8 and a folder are each unusable. Each
    // call must then make a fresh ULID rather than reuse an earlier one.
    for (const fs::path& path : {dir / "missing", dir / "empty", dir / "not-utf8", dir.path()}) {
        const std::string first = device_id(path);
        const std::string second = device_id(path);
        EXPECT_TRUE(is_ulid(first)) << path << ": " << first;
        EXPECT_TRUE(is_ulid(second)) << path << ": " << second;
        EXPECT_NE(first, second) << path;
    }
}

TEST(SealVersionRequest, GivesAZlibStreamOfTheBase64EnvelopeThatOpensToTheRequest) {
    const VersionRequest request{"5028", "01ARZ3NDEKTSV4RRFFQ69G5FAV"};
    // The checks below undo the sealing step by step: inflate the body, base64-decode it to
    // envelope JSON, parse that as a CipherEnvelope, open it with the key and compare the result
    // with the request JSON.
    const std::string body = seal_version_request(request, kKey);
    const std::optional<std::string> inflated = testing::inflate(body);
    ASSERT_TRUE(inflated.has_value());
    // The body must begin with the same two header bytes that the exchange test expects the
    // service to report as zlibHeader.
    EXPECT_EQ(body.substr(0, 2), "\x78\xDA");

    const std::optional<std::string> envelope_json = base64_decode(*inflated);
    ASSERT_TRUE(envelope_json.has_value()) << *inflated;
    const json envelope = json::parse(*envelope_json);
    // The envelope must carry exactly three keys.
    EXPECT_EQ(envelope.size(), 3u);
    const Result<CipherEnvelope> parsed = CipherEnvelope::parse(*envelope_json);
    ASSERT_TRUE(parsed.ok());
    const Result<std::string> plaintext = parsed->open(kKey);
    ASSERT_TRUE(plaintext.ok()) << plaintext.error().debug();
    EXPECT_EQ(*plaintext, request.json());
    // Sealing the same request again must give a different body, because each seal uses a fresh
    // IV.
    EXPECT_NE(seal_version_request(request, kKey), body) << "the IV must be new for each request";
}

// ---------------------------------------------------------------------------------------------
// Opening the reply

std::string sealed_reply(std::string_view plaintext, std::string_view key = kKey) {
    // Builds a reply as the service sends it: the sealed envelope's JSON, base64-encoded, without
    // the compression used for requests.
    return base64_encode(CipherEnvelope::seal(plaintext, key).json());
}

TEST(OpenVersionReply, OpensAReplySealedWithOpenssl) {
    // iv 000102..0f, key "velmora-demo-key"; value and mac from `openssl enc` / `openssl dgst`.
    const json envelope = {
        {"iv", "AAECAwQFBgcICQoLDA0ODw=="},
        {"value",
         "B0Mk1WQpmthyM9dqGRAzZAZisYmRsNiKi8XX+WVK95WVBZR3njVplvASTmDx82lgCptqYsxh6BmZpcPZYTzI5Lla"
         "PX193IH61pjIEfMvcogfgNk54P9zmmbKgTZMvL+Q81Kwhx5w3Hs/w4ly2nk8n0tcQuUlElnFI5iTcpXkdSQ="},
        {"mac", "734dc7336e3f3005b2f0b454922a8fe3a59ddf22518d9f8566aad80a8b88ab3c"},
    };
    // The ciphertext and MAC were made by an independent tool, so this checks compatibility with
    // outside output rather than a round trip through seal.
    const Result<json> data =
        open_version_reply(base64_encode(envelope.dump()), "velmora-demo-key");
    ASSERT_TRUE(data.ok()) << data.error().debug();
    const Result<DownloadInfo> info = read_download_info(*data);
    ASSERT_TRUE(info.ok()) << info.error().debug();
    EXPECT_EQ(*info, (DownloadInfo{"1.2.0", "http://a/p.zip", "ef46db3751d8e999", 1234}));
}

TEST(OpenVersionReply, RefusesFaultyReplies) {
    // A well-formed reply that the blank and newline cases extend.
    const std::string good = sealed_reply(R"({"data":{}})");
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // the JsonError text; empty when the texts are our own choice
    };
    // Any change to the reply text, even one added blank or line end, makes it unreadable. Faults
    // found after decryption still give a JsonError, but the test leaves their texts open. These
    // are bad JSON, an array, data that is missing or not an object, and nesting 200 levels deep.
    const Case cases[] = {
        {"empty text", "", "the remote json response is empty"},
        {"not base64", "this is not base64!", kUnreadable},
        {"trailing line end", good + "\n", kUnreadable},
        {"leading blank", " " + good, kUnreadable},
        {"sealed under another key", sealed_reply(R"({"data":{}})", "fedcba9876543210"),
         kUnreadable},
        {"envelope not JSON", base64_encode(R"({"iv":)"), ""},
        {"plaintext not JSON", sealed_reply(R"({"data":)"), ""},
        {"plaintext an array", sealed_reply(R"([{"data":{}}])"), ""},
        {"no data", sealed_reply(R"({"version":"1"})"), ""},
        {"data not an object", sealed_reply(R"({"data":"1.0"})"), ""},
        {"plaintext nested too deep", sealed_reply(std::string(200, '[') + std::string(200, ']')),
         ""},
    };
    for (const Case& c : cases) {
        const Result<json> data = open_version_reply(c.text, kKey);
        ASSERT_FALSE(data.ok()) << c.what;
        EXPECT_EQ(data.error().kind(), LauncherError::Kind::JsonError) << c.what;
        if (!c.error.empty()) {
            // display() puts a fixed lead-in before every JsonError text, so the whole string is
            // compared.
            EXPECT_EQ(data.error().display(), "json decode some error " + c.error) << c.what;
        }
    }
}

TEST(OpenVersionReply, LogsTheUnreadableRepliesAndThePlaintextButNeverTheKey) {
    // Two failing replies and one good one write to the shared log. Earlier tests may have added
    // further ERROR lines, so at least two are expected.
    ASSERT_FALSE(open_version_reply("", kKey).ok());
    ASSERT_FALSE(open_version_reply("@@@@", kKey).ok());
    ASSERT_TRUE(open_version_reply(sealed_reply(R"({"data":{"version":"9.9.9"}})"), kKey).ok());
    const std::string log = read_file(log_file());
    std::size_t error_lines = 0;
    // Visits every ERROR occurrence and cuts the text at the next line end. Each such line must
    // end with the fixed message after the closing bracket of its prefix.
    for (std::size_t at = log.find("ERROR"); at != std::string::npos;
         at = log.find("ERROR", at + 1)) {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with("] the remote json is error")) << line;
        ++error_lines;
    }
    EXPECT_GE(error_lines, 2u) << log;
    // The good reply's opened plaintext is logged after a "--" marker, and the chosen remote
    // version is logged as well.
    EXPECT_NE(log.find(R"(] --{"data":{"version":"9.9.9"}})"), std::string::npos) << log;
    EXPECT_NE(log.find("] the remote version: "), std::string::npos) << log;
    // The key text must not appear anywhere in the log.
    EXPECT_EQ(log.find(kKey), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Reading the answer

struct AnswerCase {
    // The decrypted data object as JSON text.
    std::string data;
    std::optional<DownloadInfo> expected;  // none: a JsonError
    std::string error = "";                // the JsonError text when the rules fix it
};

// Hash, url and size rules in the cases: xxh64 wins, and md5 is used when xxh64 is null or not a
// string. Without either hash string, the read fails. The hash and url are kept untrimmed, and the
// url is cut at its first ';'. A missing url or a non-string url fails. size must be present. Only
// a non-negative whole number that fits in 64 bits is kept; fractions, exponents, -0, strings,
// null and too-large values leave the size empty.
TEST(ReadDownloadInfo, FollowsTheFieldRules) {
    const std::string kNotAFileName = "the remote response version is not a file name";
    // Version rules in the cases: it must be a string, or the key counts as missing. An empty
    // string is refused before any other field is looked at. Otherwise the version is trimmed of
    // blanks, including U+3000 and line ends, and may end up empty. After trimming, ".", "..", a
    // colon, a slash, a backslash or a NUL is refused as not a file name, while "..." is accepted.
    const AnswerCase cases[] = {
        {R"({"version":" 1.2.0 ","xxh64":"ab","md5":"cd","url":"u","size":5,"x":1})",
         DownloadInfo{"1.2.0", "u", "ab", 5}},
        {R"({"version":"\u3000\t1.2\n","xxh64":" ab ","url":" u ","size":0})",
         DownloadInfo{"1.2", " u ", " ab ", 0}},
        {R"({"version":"   ","xxh64":"ab","url":"u","size":1})", DownloadInfo{"", "u", "ab", 1}},
        {R"({"version":"...","xxh64":"ab","url":"u","size":1})", DownloadInfo{"...", "u", "ab", 1}},
        {R"({"version":"1","xxh64":null,"md5":"cd","url":"u","size":1})",
         DownloadInfo{"1", "u", "cd", 1}},
        {R"({"version":"1","xxh64":7,"md5":"cd","url":"u","size":1})",
         DownloadInfo{"1", "u", "cd", 1}},
        {R"({"version":"1","xxh64":"ab","url":"http://h/a.zip;http://h/b.zip","size":1})",
         DownloadInfo{"1", "http://h/a.zip", "ab", 1}},
        {R"({"version":"1","xxh64":"ab","url":";http://h/b.zip","size":1})",
         DownloadInfo{"1", "", "ab", 1}},
        {R"({"version":"1","xxh64":"ab","url":"","size":1})", DownloadInfo{"1", "", "ab", 1}},
        {R"({"version":"1","xxh64":"ab","url":"u","size":18446744073709551615})",
         DownloadInfo{"1", "u", "ab", 18446744073709551615u}},
        {R"({"version":"1","xxh64":"ab","url":"u","size":18446744073709551616})",
         DownloadInfo{"1", "u", "ab", std::nullopt}},
        {R"({"version":"1","xxh64":"ab","url":"u","size":-1})",
         DownloadInfo{"1", "u", "ab", std::nullopt}},
        {R"({"version":"1","xxh64":"ab","url":"u","size":1.5})",
         DownloadInfo{"1", "u", "ab", std::nullopt}},
        {R"({"version":"1","xxh64":"ab","url":"u","size":2.0})",
         DownloadInfo{"1", "u", "ab", std::nullopt}},
        {R"({"version":"1","xxh64":"ab","url":"u","size":1e3})",
         DownloadInfo{"1", "u", "ab", std::nullopt}},
        {R"({"version":"1","xxh64":"ab","url":"u","size":-0})",
         DownloadInfo{"1", "u", "ab", std::nullopt}},
        {R"({"version":"1","xxh64":"ab","url":"u","size":"12"})",
         DownloadInfo{"1", "u", "ab", std::nullopt}},
        {R"({"version":"1","xxh64":"ab","url":"u","size":null})",
         DownloadInfo{"1", "u", "ab", std::nullopt}},

        {R"({"xxh64":"ab","url":"u","size":1})", std::nullopt,
         "the remote json response don't have version key"},
        {R"({"version":1.2,"xxh64":"ab","url":"u","size":1})", std::nullopt,
         "the remote json response don't have version key"},
        {R"({"version":"","xxh64":"ab","url":"u","size":1})", std::nullopt,
         "the remote response version is empty"},
        // The version is checked before everything else.
        {R"({"version":""})", std::nullopt, "the remote response version is empty"},
        // The version names the package file, so it must be one plain file name.
        {R"({"version":"1.0:2","xxh64":"ab","url":"u","size":1})", std::nullopt, kNotAFileName},
        {R"({"version":"a/b","xxh64":"ab","url":"u","size":1})", std::nullopt, kNotAFileName},
        {R"({"version":"a\\b","xxh64":"ab","url":"u","size":1})", std::nullopt, kNotAFileName},
        {R"({"version":"1\u0000","xxh64":"ab","url":"u","size":1})", std::nullopt, kNotAFileName},
        {R"({"version":" .. ","xxh64":"ab","url":"u","size":1})", std::nullopt, kNotAFileName},
        {R"({"version":".","xxh64":"ab","url":"u","size":1})", std::nullopt, kNotAFileName},
        {R"({"version":"1","md5":"cd","url":"u","size":1})", std::nullopt},
        {R"({"version":"1","xxh64":null,"url":"u","size":1})", std::nullopt},
        {R"({"version":"1","xxh64":null,"md5":5,"url":"u","size":1})", std::nullopt},
        {R"({"version":"1","xxh64":"ab","size":1})", std::nullopt},
        {R"({"version":"1","xxh64":"ab","url":["u"],"size":1})", std::nullopt},
        {R"({"version":"1","xxh64":"ab","url":"u"})", std::nullopt},
    };
    for (const AnswerCase& c : cases) {
        // nlohmann parses an integer beyond 64 bits as a floating-point number, which is why
        // 18446744073709551616 leaves the size empty instead of wrapping.
        const Result<DownloadInfo> info = read_download_info(json::parse(c.data));
        if (c.expected) {
            ASSERT_TRUE(info.ok()) << c.data << ": " << info.error().debug();
            EXPECT_EQ(*info, *c.expected) << c.data;
            continue;
        }
        ASSERT_FALSE(info.ok()) << c.data;
        EXPECT_EQ(info.error().kind(), LauncherError::Kind::JsonError) << c.data;
        if (!c.error.empty()) {
            EXPECT_EQ(info.error().display(), "json decode some error " + c.error) << c.data;
        }
    }
}

TEST(DownloadInfoJson, HasTheFourKeysWithAnAbsentSizeAsNull) {
    // The hash is written under the md5 key, and the url under download_url.
    const json with_size = DownloadInfo{"1.2.0", "http://h/a.zip", "ab", 603};
    EXPECT_EQ(with_size.dump(),
              R"({"download_url":"http://h/a.zip","md5":"ab","size":603,"version":"1.2.0"})");
    // ordered_json keeps insertion order, so this shows the conversion already inserts the keys in
    // sorted order; an absent size is written as null rather than omitted.
    const nlohmann::ordered_json without_size = DownloadInfo{"1", "u", "h", std::nullopt};
    // The reply text keeps the same order as the sorted form.
    EXPECT_EQ(without_size.dump(), R"({"download_url":"u","md5":"h","size":null,"version":"1"})");
}

// ---------------------------------------------------------------------------------------------
// The reply body as text

TEST(ResponseText, FollowsTheByteOrderMarkThenTheCharset) {
    using namespace std::string_literals;
    // Each tuple gives the Content-Type, the raw body and the expected text. A UTF-8 or UTF-16
    // byte-order mark is stripped and wins over the charset, and the charset name may be quoted
    // and in any case. Invalid UTF-8 bytes, a lone trailing UTF-16 byte and an unpaired surrogate
    // each become U+FFFD (EF BF BD), while a surrogate pair joins into one four-byte UTF-8
    // character.
    const std::tuple<const char*, std::string, std::string> cases[] = {
        {"", "QUJD", "QUJD"},
        {"text/plain", "\xEF\xBB\xBFQUJD", "QUJD"},
        {"text/plain; charset=utf-8",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"text/plain; charset=UTF-16LE", "Q\0U\0"s, "QU"},
        {"text/plain;charset=\"utf-16be\"", "\0Q\0U"s, "QU"},
        {"text/plain; charset=utf-16le", "Q\0U"s, "Q\xEF\xBF\xBD"},
        {"text/plain; charset=utf-16le", "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
        {"text/plain; charset=utf-16le", "\x3D\xD8Q\0"s, "\xEF\xBF\xBDQ"},
        // A byte-order mark wins over the charset.
        {"text/plain; charset=utf-8", "\xFF\xFEQ\0U\0"s, "QU"},
        {"text/plain; charset=utf-16le", "\xEF\xBB\xBFQU", "QU"},
        {"text/plain; charset=iso-8859-1", "QUJD", "QUJD"},
    };
    for (const auto& [content_type, body, text] : cases) {
        EXPECT_EQ((http::Response{200, content_type, body}.text()), text) << content_type;
    }
}

// ---------------------------------------------------------------------------------------------
// The exchange, against the local version service

class VersionExchange : public ::testing::Test {
protected:
    // One service process serves the whole suite. It gets the same key as kKey so that both sides
    // can seal and open.
    static void SetUpTestSuite() {
        service_ = new testing::DevService("version-service.js", {"--key", std::string(kKey)});
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    void SetUp() override {
        // An empty URL means the service failed to start, so each test stops here instead of
        // sending to nothing.
        ASSERT_FALSE(service_->url().empty())
            << "node tools/devservices/version-service.js did not start";
        // The service outlives every test, so its control route resets it before each one.
        service_->control("/__control/reset", json::object());
        // The folders below the install base follow XDG_CONFIG_HOME and the install path file.
        fs::create_directories(dir_ / "config" / "elauncher");
        fs::create_directories(dir_ / "base");
        // The install path file names dir_/base, which keeps the game folder checked by the last
        // test inside this test's own folder.
        write_file(dir_ / "config" / "elauncher" / ".install_path.txt", (dir_ / "base").string());
        env_.set("XDG_CONFIG_HOME", (dir_ / "config").string());
        write_file(dir_ / "machine-id", kMachineIdFile);
        options_.key = kKey;
        // options_ carries the key and the machine-id path into every fetch; tests change these
        // fields before calling fetch_remote_version.
        options_.machine_id_file = dir_ / "machine-id";
    }

    // A profile aimed at the service with channel 5028 and an optional recorded version; the
    // remaining fields are value-initialised.
    Profile profile(std::optional<std::string> version = std::nullopt) const {
        return {kProductName, "5028", service_->url(), {}, std::move(version), {}};
    }
    // Sends the changes to the service's config route; a reply holding an error key means the
    // service refused them.
    void configure(const json& changes) const {
        const json config = service_->control("/__control/config", changes);
        ASSERT_FALSE(config.contains("error")) << config.dump();
    }
    json last_request() const { return service_->control("/__control/last-request"); }
    // Writes a two-byte Velmora.exe under base/GameClient/<product>/, where the last test expects
    // an installed game.
    void place_game_exe() const {
        fs::create_directories(dir_ / "base" / "GameClient" / kProductName);
        write_file(dir_ / "base" / "GameClient" / kProductName / "Velmora.exe", "MZ");
    }

    // Lives for the whole suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
    static testing::DevService* service_;
    TempDir dir_;
    testing::ScopedEnv env_;
    VersionRequestOptions options_;
};

testing::DevService* VersionExchange::service_ = nullptr;

// The url holds two addresses joined by ';', so the expected DownloadInfo shows that only the
// first is kept.
const json kRecord = {{"version", "2.3.4"},
                      {"url", "http://127.0.0.1:1/a.zip;http://127.0.0.1:1/b.zip"},
                      {"size", 603},
                      {"xxh64", "44bc2cf5ad770999"}};

TEST_F(VersionExchange, SendsTheSealedRequestAndReadsTheSealedAnswer) {
    configure({{"data", kRecord}});
    ::testing::internal::CaptureStdout();
    // Stdout is captured because the fetch prints the request's debug form after a "==>>" marker.
    const auto result = fetch_remote_version(profile(), options_);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result.ok()) << result.error().debug();
    EXPECT_EQ(*result,
              (DownloadInfo{"2.3.4", "http://127.0.0.1:1/a.zip", "44bc2cf5ad770999", 603}));
    EXPECT_EQ(printed,
              R"(==>>{"channelId": "5028", "udid": "4c4c4544-0042-3510-8052-b4c04f4e4d32"})"
              "\n");

    // The service reports what it received: the method, the path, the first two bytes of the
    // compressed body, the opened request and the headers.
    const json sent = last_request();
    EXPECT_EQ(sent.value("error", ""), "") << sent.dump();
    EXPECT_EQ(sent["method"], "POST");
    EXPECT_EQ(sent["path"], "/User/windowsDownload");
    EXPECT_EQ(sent["zlibHeader"], "78da");
    EXPECT_EQ(sent["request"], (json{{"channelId", "5028"}, {"udid", kMachineId}}));
    // The body is sent without a Content-Type header.
    EXPECT_FALSE(sent["headers"].contains("content-type")) << sent["headers"].dump();
}

TEST_F(VersionExchange, SendsANewUlidWhenTheMachineIdCannotBeRead) {
    // The file does not exist, so each fetch must send a fresh ULID as its udid.
    options_.machine_id_file = dir_ / "no-such-file";
    std::string udids[2];
    for (std::string& udid : udids) {
        ASSERT_TRUE(fetch_remote_version(profile(), options_).ok());
        udid = last_request()["request"].value("udid", "");
        EXPECT_TRUE(is_ulid(udid)) << udid;
    }
    EXPECT_NE(udids[0], udids[1]);
}

TEST_F(VersionExchange, ReadsTheBodyWhateverTheStatus) {
    // A status of 500 with a valid sealed body still succeeds, because the body is read whatever
    // the status.
    configure({{"data", kRecord}, {"status", 500}});
    const auto result = fetch_remote_version(profile(), options_);
    ASSERT_TRUE(result.ok()) << result.error().debug();
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->version, "2.3.4");
}

TEST_F(VersionExchange, AppendsThePathToTheServerTextAsItIs) {
    Profile slashed = profile();
    // A trailing slash is not collapsed, because the path is appended directly and produces "//".
    slashed.server += "/";
    const auto result = fetch_remote_version(slashed, options_);
    EXPECT_EQ(last_request()["path"], "//User/windowsDownload");
    // The service answers that path with an empty 404.
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display(), "json decode some error the remote json response is empty");
}

TEST_F(VersionExchange, AcceptsBlanksAroundTheIv) {
    configure({{"mode", "iv-blanks"}, {"data", kRecord}});
    const auto result = fetch_remote_version(profile(), options_);
    ASSERT_TRUE(result.ok()) << result.error().debug();
    EXPECT_EQ((*result)->version, "2.3.4");
}

TEST_F(VersionExchange, EndsFaultyRepliesWithAJsonError) {
    struct Case {
        const char* mode;
        std::string error;  // the JsonError text; empty when the texts are our own choice
    };
    // Service modes that each break the reply in one way. Faults in the base64 text or the MAC
    // share kUnreadable; envelope, IV, padding and UTF-8 faults only need to be JsonErrors. An
    // HTTP 500 here has an empty body.
    const Case cases[] = {
        {"empty", "the remote json response is empty"},
        {"http500", "the remote json response is empty"},
        {"not-base64", kUnreadable},
        {"trailing-newline", kUnreadable},
        {"bad-mac", kUnreadable},
        {"no-mac", kUnreadable},
        {"envelope-not-json", ""},
        {"envelope-not-object", ""},
        {"no-iv", ""},
        {"no-value", ""},
        {"iv-not-string", ""},
        {"value-not-string", ""},
        {"iv-not-base64", ""},
        {"value-not-base64", ""},
        {"iv-short", ""},
        {"value-blanks", ""},
        {"bad-padding", ""},
        {"plaintext-not-utf8", ""},
    };
    for (const Case& c : cases) {
        // The data stays valid in every case, so only the mode can cause the failure.
        configure({{"mode", c.mode}, {"data", kRecord}});
        const auto result = fetch_remote_version(profile(), options_);
        ASSERT_FALSE(result.ok()) << c.mode;
        EXPECT_EQ(result.error().kind(), LauncherError::Kind::JsonError) << c.mode;
        if (!c.error.empty()) {
            EXPECT_EQ(result.error().display(), "json decode some error " + c.error) << c.mode;
        }
    }
}

TEST_F(VersionExchange, EndsFaultyAnswersWithTheirJsonError) {
    const std::pair<json, std::string> cases[] = {
        {json{{"version", 2}, {"url", "u"}, {"size", 1}, {"xxh64", "h"}},
         "the remote json response don't have version key"},
        {json{{"version", ""}, {"url", "u"}, {"size", 1}, {"xxh64", "h"}},
         "the remote response version is empty"},
    };
    for (const auto& [data, error] : cases) {
        configure({{"data", data}});
        const auto result = fetch_remote_version(profile(), options_);
        ASSERT_FALSE(result.ok()) << data.dump();
        EXPECT_EQ(result.error().display(), "json decode some error " + error);
    }
    // A plaintext that is an array instead of an object must also end as a JsonError.
    configure({{"plaintext", "[]"}});
    const auto not_an_object = fetch_remote_version(profile(), options_);
    ASSERT_FALSE(not_an_object.ok());
    EXPECT_EQ(not_an_object.error().kind(), LauncherError::Kind::JsonError);
}

TEST_F(VersionExchange, EndsTransportFailuresWithANetError) {
    // A short limit keeps the hang case from stalling the test.
    options_.time_limit = std::chrono::milliseconds(300);
    const auto fetch_in_mode = [&](const char* mode) {
        configure({{"mode", mode}});
        return fetch_remote_version(profile(), options_);
    };
    Profile closed = profile();
    closed.server = "http://127.0.0.1:1";
    Profile unusable = profile();
    unusable.server = "ftp://127.0.0.1:1";
    // All five fetches run while the array is built, before any check. Each must fail as a
    // NetError whose display adds some detail after the fixed prefix.
    const std::pair<const char*, Result<std::optional<DownloadInfo>>> cases[] = {
        {"connection reset", fetch_in_mode("reset")},
        {"body cut short", fetch_in_mode("cut-body")},
        {"no answer within the limit", fetch_in_mode("hang")},
        {"nothing listening", fetch_remote_version(closed, options_)},
        {"no http URL", fetch_remote_version(unusable, options_)},
    };
    for (const auto& [what, result] : cases) {
        ASSERT_FALSE(result.ok()) << what;
        EXPECT_EQ(result.error().kind(), LauncherError::Kind::NetError) << what;
        EXPECT_TRUE(result.error().display().starts_with("Network error: ")) << what;
        EXPECT_GT(result.error().display().size(), std::string("Network error: ").size()) << what;
    }
}

// A correctly sealed reply whose plaintext is padded so that the reply text is as long as
// possible without passing `length` bytes.
std::string sealed_reply_of_at_most(std::size_t length) {
    // Pads the plaintext with x characters. The reply length never shrinks as the pad grows, which
    // is what makes the binary search below valid.
    const auto sealed = [](std::size_t pad) {
        return sealed_reply(R"({"data":{"version":"1.2.0","xxh64":"ab","url":"u","size":1},)"
                            R"("pad":")" +
                            std::string(pad, 'x') + R"("})");
    };
    std::size_t low = 0;
    std::size_t high = length;
    while (low < high) {
        // mid rounds up so that low = mid always makes progress. For example, with low 0 and high
        // 1, mid is 1 rather than 0, so the loop cannot repeat forever.
        const std::size_t mid = (low + high + 1) / 2;
        if (sealed(mid).size() <= length) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    // low is the largest pad whose reply fits; if even pad 0 does not fit, low stays 0 and the
    // reply returned is longer than length.
    return sealed(low);
}

// Answers with a 200 head (announcing `announced` bytes unless it is empty), then `body`, then,
// with `endless`, base64 text until the client leaves.
testing::ScriptedServer::Answer reply_with(const std::string& body, const std::string& announced,
                                           bool endless) {
    // The request text is ignored. The lambda stops as soon as send returns false, both after the
    // head and while streaming.
    return [=](const std::string&, const testing::ScriptedServer::Send& send) {
        // Without a length, the head says Connection: close, so the body has no end other than the
        // server stopping.
        const std::string length =
            announced.empty() ? "Connection: close\r\n" : "Content-Length: " + announced + "\r\n";
        if (!send("HTTP/1.1 200 OK\r\n" + length + "\r\n" + body)) {
            return;
        }
        // 64 KiB of 'A' characters, which are valid base64, so only the size of the reply is at
        // fault.
        const std::string more(64 * 1024, 'A');
        while (endless && send(more)) {
        }
    };
}

TEST_F(VersionExchange, RefusesRepliesLongerThanOneMebibyteUnread) {
    // 1 << 20 is 1048576 bytes, the number quoted in the log message.
    constexpr std::size_t kLimit = 1 << 20;
    const std::string longest = sealed_reply_of_at_most(kLimit);
    // A limit 64 bytes higher lets the search find a reply just past one mebibyte; the assertion
    // confirms it crossed.
    const std::string too_long = sealed_reply_of_at_most(kLimit + 64);
    ASSERT_GT(too_long.size(), kLimit);
    {
        // A reply no longer than the limit, with its length announced, must be accepted.
        const testing::ScriptedServer server(
            reply_with(longest, std::to_string(longest.size()), false));
        Profile at_the_limit = profile();
        at_the_limit.server = server.url("");
        const auto result = fetch_remote_version(at_the_limit, options_);
        ASSERT_TRUE(result.ok()) << result.error().debug();
        EXPECT_EQ((*result)->version, "1.2.0");
    }
    // Log size before the cases; substr(log_before) then searches only the lines these cases
    // added.
    const std::size_t log_before = fs::file_size(log_file());
    // Each case is too long in a different way: by its content, by an announced gibibyte followed
    // by an endless body, or by an endless body with no length at all. The log must give the
    // announced length, or "none".
    const struct {
        const char* what;
        testing::ScriptedServer::Answer answer;
        std::string logged;
    } cases[] = {
        {"sealed, one block too long", reply_with(too_long, std::to_string(too_long.size()), false),
         fmt::format("announced length: {})", too_long.size())},
        {"a gibibyte announced", reply_with("", "1073741824", true),
         "announced length: 1073741824)"},
        {"no end and no length", reply_with("", "", true), "announced length: none)"},
    };
    for (const auto& c : cases) {
        const testing::ScriptedServer server(c.answer);
        Profile overlong = profile();
        overlong.server = server.url("");
        const auto result = fetch_remote_version(overlong, options_);
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error().display(), std::string("json decode some error ") + kUnreadable)
            << c.what;
        const std::string log = read_file(log_file()).substr(log_before);
        EXPECT_NE(log.find("] the remote reply is longer than 1048576 bytes (" + c.logged),
                  std::string::npos)
            << c.what << ": " << log.substr(0, 2000);
    }
    // Neither the texts nor their plaintext reached the log.
    EXPECT_LT(fs::file_size(log_file()) - log_before, 4096U);
}

TEST_F(VersionExchange, AnswersNothingOnlyForTheRecordedVersionWithTheGameInPlace) {
    struct Case {
        const char* what;
        std::optional<std::string> recorded;
        bool game_in_place;
        bool up_to_date;
    };
    // Only a recorded version exactly equal to the trimmed remote version, with the executable
    // present, gives an empty result. The recorded version itself is not trimmed before comparing.
    const Case cases[] = {
        {"same version, game in place", "1.2.0", true, true},
        {"same version, no game", "1.2.0", false, false},
        {"other version, game in place", "1.1.0", true, false},
        {"recorded version with blanks", " 1.2.0 ", true, false},
        {"no recorded version, game in place", std::nullopt, true, false},
    };
    json record = kRecord;
    // The remote version carries blanks, so the cases show that the comparison uses its trimmed
    // value.
    record["version"] = " 1.2.0 ";
    for (const Case& c : cases) {
        configure({{"data", record}});
        // Removes any executable left by the previous case.
        fs::remove_all(dir_ / "base" / "GameClient");
        if (c.game_in_place) {
            place_game_exe();
        }
        const auto result = fetch_remote_version(profile(c.recorded), options_);
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.error().debug();
        // An empty optional means up to date; otherwise the DownloadInfo carries the trimmed
        // remote version.
        EXPECT_EQ(!result->has_value(), c.up_to_date) << c.what;
        if (result->has_value()) {
            EXPECT_EQ((*result)->version, "1.2.0") << c.what;
        }
    }
}

}  // namespace
}  // namespace velmora
