#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "build_settings.hpp"
#include "platform/machine_id.hpp"
#include "profile/profile.hpp"

namespace velmora {

// The package the version service names as current for the launcher's channel.
struct DownloadInfo {
    std::string version;
    std::string download_url;
    std::string md5;  // the package hash: the reply's "xxh64" when it is text, else "md5"
    std::optional<std::uint64_t> size;

    bool operator==(const DownloadInfo&) const = default;
};

// The front end's form, keys in alphabetical order whatever the JSON type keeps:
// {"download_url","md5","size","version"}, an absent size as null.
template <class BasicJson>
void to_json(BasicJson& j, const DownloadInfo& info) {
    j = BasicJson{{"download_url", info.download_url},
                  {"md5", info.md5},
                  {"size", info.size ? BasicJson(*info.size) : BasicJson(nullptr)},
                  {"version", info.version}};
}

// What the launcher asks the version service.
struct VersionRequest {
    std::string channel_id;
    std::string udid;

    // Compact JSON {"channelId","udid"}.
    std::string json() const;
    // The map's debug form: {"channelId": "5028", "udid": "..."}.
    std::string debug() const;
};

// The device id: the machine identifier's text unchanged (the stand-in of the MachineGuid
// registry value), or a new ULID when it cannot be read or is empty or not UTF-8.
std::string device_id(const std::filesystem::path& machine_id_file);

// The request body: the sealed envelope's JSON, base64-encoded, as a level-9 zlib stream.
std::string seal_version_request(const VersionRequest& request, std::string_view key);

// Opens a reply text and returns its plaintext's "data" object.
Result<nlohmann::json> open_version_reply(std::string_view text, std::string_view key);

// Reads the package record out of the reply's "data" object.
Result<DownloadInfo> read_download_info(const nlohmann::json& data);

struct VersionRequestOptions {
    std::chrono::milliseconds time_limit{20'000};
    // 16 bytes shared with the version service; never logged.
    std::string key = build::kEnvelopeKey;
    std::filesystem::path machine_id_file = platform::machine_id_file();
};

// Asks the version service at profile.server for the current package. Nothing when the
// reply names the recorded version and the game is in place; NetError or JsonError on
// failure.
Result<std::optional<DownloadInfo>> fetch_remote_version(const Profile& profile,
                                                         const VersionRequestOptions& options = {});

}  // namespace velmora
