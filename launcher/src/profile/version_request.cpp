/*
 * Asks the version service which package is current and turns the reply into a DownloadInfo. The
 * request, holding the profile's channel and a device id, is sealed into a CipherEnvelope with the
 * 16-byte key, base64-encoded and zlib-compressed before it is posted. The reply is
 * base64-decoded, its envelope parsed and opened, the plaintext parsed with a depth limit and its
 * "data" object checked field by field in read_download_info. fetch_remote_version runs these
 * steps in order and returns nothing when that version is already installed.
 */
#include "profile/version_request.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "async_client/http_post.hpp"
#include "base/console.hpp"
#include "base/file_io.hpp"
#include "base/logger.hpp"
#include "base/result.hpp"
#include "base/text.hpp"
#include "profile/cipher_envelope.hpp"
#include "profile/game.hpp"
#include "util/folders.hpp"
#include "util/package_name.hpp"
#include "util/ulid.hpp"

namespace velmora {

// Checked at compile time, so a key of the wrong length stops the build instead of failing every
// request.
static_assert(std::string_view(build::kEnvelopeKey).size() == 16,
              "VELMORA_ENVELOPE_KEY must be 16 characters");

namespace {

constexpr const char* kTarget = "Velmora::profile";
constexpr int kMaxPlaintextDepth = 128;
// Far above any real reply; a longer one is refused unread rather than held and decoded.
constexpr std::size_t kMaxReplyBytes = 1 << 20;

// The plaintext as JSON, discarded when it is not JSON or nests deeper than the limit (so
// that rendering it for the log stays shallow).
nlohmann::json parse_plaintext(const std::string& plaintext) {
    struct TooDeep {};
    try {
        // Each parse event reports its nesting depth and TooDeep aborts the parse past 128 levels;
        // with exceptions off (the last argument) other malformed text gives a discarded value
        // instead of throwing.
        return nlohmann::json::parse(
            plaintext,
            [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
                if (depth > kMaxPlaintextDepth) {
                    throw TooDeep{};
                }
                return true;
            },
            false);
    } catch (const TooDeep&) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

LauncherError unreadable_reply() {
    VLOG_ERROR(kTarget, "the remote json is error");
    return LauncherError::JsonError(kUnreadableReply);
}

// An overlong reply is logged by its size: its text could be anything, of any length.
LauncherError overlong_reply(const http::Response& response) {
    // A negative announced length means the reply gave none.
    VLOG_DEBUG(kTarget, "the remote reply is longer than {} bytes (announced length: {})",
               kMaxReplyBytes,
               response.announced_length < 0 ? std::string("none")
                                             : std::to_string(response.announced_length));
    return unreadable_reply();
}

// The package hash: "xxh64" when it is text, else "md5", which must then be text.
Result<std::string> package_hash(const nlohmann::json& data) {
    // The xxh64 key must be present even when it is not text: {"xxh64": null, "md5": "ab"} yields
    // "ab", while {"md5": "ab"} alone is an error.
    const auto xxh64 = data.find("xxh64");
    if (xxh64 == data.end()) {
        return LauncherError::JsonError("the remote json response don't have xxh64 key");
    }
    if (xxh64->is_string()) {
        return xxh64->get<std::string>();
    }
    const auto md5 = data.find("md5");
    if (md5 == data.end() || !md5->is_string()) {
        return LauncherError::JsonError("the remote json response don't have a hash text");
    }
    return md5->get<std::string>();
}

bool is_up_to_date(const DownloadInfo& info, const Profile& profile) {
    // With no recorded version the comparison is against empty text; the game executable must also
    // exist, so a missing game is fetched again even at the same version.
    return info.version == profile.version.value_or("") && game_exe_exists(profile);
}

}  // namespace

std::string VersionRequest::json() const {
    return nlohmann::json{{"channelId", channel_id}, {"udid", udid}}.dump();
}

std::string VersionRequest::debug() const {
    return fmt::format("{{\"channelId\": {}, \"udid\": {}}}", debug_quoted(channel_id),
                       debug_quoted(udid));
}

std::string device_id(const std::filesystem::path& machine_id_file) {
    // A file that cannot be opened or read (a folder, say) counts as none.
    std::string text;
    // A true result from read_machine_id counts as failure; each call that falls back draws a
    // fresh ULID, so the id then differs from call to call.
    if (platform::read_machine_id(machine_id_file, text) || text.empty() || !is_valid_utf8(text)) {
        return util::new_ulid();
    }
    return text;
}

std::string seal_version_request(const VersionRequest& request, std::string_view key) {
    const CipherEnvelope envelope = CipherEnvelope::seal(request.json(), key);
    return zlib_compress(base64_encode(envelope.json()));
}

Result<nlohmann::json> open_version_reply(std::string_view text, std::string_view key) {
    if (text.empty()) {
        VLOG_ERROR(kTarget, "the remote json is error");
        return LauncherError::JsonError("the remote json response is empty");
    }
    // The reply is base64 taken directly, without the zlib step used for requests.
    const std::optional<std::string> envelope_json = base64_decode(text);
    if (!envelope_json) {
        return unreadable_reply();
    }
    Result<CipherEnvelope> envelope = CipherEnvelope::parse(*envelope_json);
    VELMORA_TRY(envelope);
    Result<std::string> plaintext = envelope->open(key);
    VELMORA_TRY(plaintext);
    VLOG_DEBUG(kTarget, "--{}", *plaintext);
    nlohmann::json doc = parse_plaintext(*plaintext);
    if (doc.is_discarded()) {
        return LauncherError::JsonError("the remote plaintext is not json");
    }
    VLOG_DEBUG(kTarget, "the remote version: {}", doc.dump());
    // Both the top level and its "data" member must be objects; only "data" is returned, moved out
    // of the document.
    if (!doc.is_object() || !doc.contains("data") || !doc["data"].is_object()) {
        return LauncherError::JsonError("the remote json response don't have data object");
    }
    return std::move(doc["data"]);
}

Result<DownloadInfo> read_download_info(const nlohmann::json& data) {
    const auto version = data.find("version");
    if (version == data.end() || !version->is_string()) {
        return LauncherError::JsonError("the remote json response don't have version key");
    }
    const auto& version_text = version->get_ref<const std::string&>();
    if (version_text.empty()) {
        return LauncherError::JsonError("the remote response version is empty");
    }
    // The empty check runs on the raw text, the file-name check on the text trimmed of Unicode
    // white space, and the trimmed form is what gets stored.
    const std::string_view trimmed = trim_unicode_whitespace(version_text);
    if (!is_package_version(trimmed)) {
        return LauncherError::JsonError("the remote response version is not a file name");
    }
    Result<std::string> hash = package_hash(data);
    VELMORA_TRY(hash);
    const auto url = data.find("url");
    if (url == data.end() || !url->is_string()) {
        return LauncherError::JsonError("the remote json response don't have url text");
    }
    const auto size = data.find("size");
    if (size == data.end()) {
        return LauncherError::JsonError("the remote json response don't have size key");
    }
    const auto& url_text = url->get_ref<const std::string&>();
    return DownloadInfo{
        std::string(trimmed),
        url_text.substr(0, url_text.find(';')),
        std::move(*hash),
        size->is_number_unsigned() ? std::optional(size->get<std::uint64_t>()) : std::nullopt,
    };
}

Result<std::optional<DownloadInfo>> fetch_remote_version(const Profile& profile,
                                                         const VersionRequestOptions& options) {
    const VersionRequest request{profile.channel, device_id(options.machine_id_file)};
    print_line("==>>" + request.debug());
    Result<http::Response> response =
        http::post(profile.server + "/User/windowsDownload",
                   seal_version_request(request, options.key), options.time_limit, kMaxReplyBytes);
    VELMORA_TRY(response);
    // Checked before text() so that a reply cut at kMaxReplyBytes is never decoded.
    if (response->over_limit) {
        return overlong_reply(*response);
    }
    Result<nlohmann::json> data = open_version_reply(response->text(), options.key);
    VELMORA_TRY(data);
    Result<DownloadInfo> info = read_download_info(*data);
    VELMORA_TRY(info);
    if (is_up_to_date(*info, profile)) {
        return std::optional<DownloadInfo>();
    }
    return std::optional<DownloadInfo>(std::move(*info));
}

}  // namespace velmora
