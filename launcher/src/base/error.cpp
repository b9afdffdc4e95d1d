#include "base/error.hpp"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

namespace velmora {

namespace {

constexpr std::array<std::string_view, 19> kNames = {
    "IoError",  "EGuiError",      "RonError",   "JsonError",      "NetworkError",
    "Custom",   "ArchiveError",   "LenParse",   "NoLen",          "IOError",
    "NetError", "ReadTimeOut",    "NoFilename", "UrlParseError",  "JoinError",
    "ToStr",    "SHA256MisMatch", "Canceled",   "MultipleErrors",
};

}  // namespace

ComponentError ComponentError::from_os(std::error_code code) {
    const std::string message = code.message();
    return {fmt::format("{} (os error {})", message, code.value()),
            fmt::format("Os {{ code: {}, message: {} }}", code.value(), debug_quoted(message))};
}

std::string os_error_text(std::error_code code) {
    return ComponentError::from_os(code).display;
}

ComponentError ComponentError::plain(std::string text) {
    return {text, std::move(text)};
}

LauncherError LauncherError::ReadTimeOut() {
    return {Kind::ReadTimeOut, {"deadline has elapsed", "Elapsed(())"}};
}

LauncherError LauncherError::ToStr() {
    return {Kind::ToStr, {"failed to convert header to a str", "ToStrError { _priv: () }"}};
}

LauncherError LauncherError::Canceled() {
    return {Kind::Canceled, {"oneshot canceled", "Canceled"}};
}

std::string_view LauncherError::name() const {
    return kNames[static_cast<std::size_t>(kind_)];
}

std::string LauncherError::display() const {
    const std::string& p = payload_.display;
    switch (kind_) {
        case Kind::IoError:
            return "io error encounter";
        case Kind::EGuiError:
            return "FATAL: Failed to start GUI!";
        case Kind::RonError:
            return "FATAL: Failed to save/load launcher configuration!";
        case Kind::JsonError:
            return "json decode some error " + p;
        case Kind::NetworkError:
            return "Error while performing network operations.";
        case Kind::Custom:
            return "custom error " + p;
        case Kind::ArchiveError:
            return "Error with downloaded launcher archive " + p;
        case Kind::LenParse:
            return "Failed to parse content-length";
        case Kind::NoLen:
            return "Content length is 0";
        case Kind::IOError:
            return "IO error: " + p;
        case Kind::NetError:
        case Kind::ReadTimeOut:
            return "Network error: " + p;
        case Kind::NoFilename:
            return "No filename in url " + p;
        case Kind::UrlParseError:
            return "URL parsing error: " + p;
        case Kind::JoinError:
            return "Join error: " + p;
        case Kind::ToStr:
            return "Header to string error: " + p;
        case Kind::SHA256MisMatch:
            return "SHA sum mismatch: " + p;
        case Kind::Canceled:
            return "Canceled: " + p;
        case Kind::MultipleErrors:
            return p;
    }
    return {};
}

std::string LauncherError::debug() const {
    switch (payload_kind_) {
        case PayloadKind::None:
            return std::string(name());
        case PayloadKind::Text:
            return fmt::format("{}({})", name(), debug_quoted(payload_.display));
        case PayloadKind::Component:
            return fmt::format("{}({})", name(), payload_.debug);
    }
    return {};
}

std::string LauncherError::json() const {
    return nlohmann::json(display()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1_control = byte == 0xC2 && i + 1 < text.size() &&
                                static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
                                static_cast<unsigned char>(text[i + 1]) >= 0x80;
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", byte);
                } else if (c1_control) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[++i]));
                } else {
                    out += text[i];
                }
        }
    }
    return out + "\"";
}

}  // namespace velmora
