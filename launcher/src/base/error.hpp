#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora {

// The error value of a library or system component, kept with both of its texts so the
// launcher can show its description (display) and log its structure (debug).
struct [[nodiscard]] ComponentError {
    std::string display;
    std::string debug;

    // An operating-system error: "<message> (os error <code>)".
    static ComponentError from_os(std::error_code code);
    // An operating-system error about one file or folder: "<path>: <message> (os error <code>)".
    static ComponentError from_os(const std::filesystem::path& path, std::error_code code);
    // A component whose display and debug forms are the same text.
    static ComponentError plain(std::string text);
};

// The display text of an operating-system error: "<message> (os error <code>)".
std::string os_error_text(std::error_code code);

// Every kind of LauncherError, in the variants' order: its name (also its debug name), the
// fixed part of its display text, and whether the payload's display text follows that part.
#define VELMORA_LAUNCHER_ERROR_KINDS(X)                                      \
    X(IoError, "io error encounter", false)                                  \
    X(EGuiError, "FATAL: Failed to start GUI!", false)                       \
    X(RonError, "FATAL: Failed to save/load launcher configuration!", false) \
    X(JsonError, "json decode some error ", true)                            \
    X(NetworkError, "Error while performing network operations.", false)     \
    X(Custom, "custom error ", true)                                         \
    X(ArchiveError, "Error with downloaded launcher archive ", true)         \
    X(LenParse, "Failed to parse content-length", false)                     \
    X(NoLen, "Content length is 0", false)                                   \
    X(IOError, "IO error: ", true)                                           \
    X(NetError, "Network error: ", true)                                     \
    X(ReadTimeOut, "Network error: ", true)                                  \
    X(NoFilename, "No filename in url ", true)                               \
    X(UrlParseError, "URL parsing error: ", true)                            \
    X(JoinError, "Join error: ", true)                                       \
    X(ToStr, "Header to string error: ", true)                               \
    X(SHA256MisMatch, "SHA sum mismatch: ", true)                            \
    X(Canceled, "Canceled: ", true)                                          \
    X(MultipleErrors, "", true)

// The one error type of the launcher's operations.
class [[nodiscard]] LauncherError {
public:
    enum class Kind : std::uint8_t {
#define VELMORA_ERROR_KIND(name, text, with_payload) name,
        VELMORA_LAUNCHER_ERROR_KINDS(VELMORA_ERROR_KIND)
#undef VELMORA_ERROR_KIND
    };

    static LauncherError IoError() {
        return {Kind::IoError};
    }
    static LauncherError EGuiError() {
        return {Kind::EGuiError};
    }
    static LauncherError RonError(ComponentError e) {
        return {Kind::RonError, std::move(e)};
    }
    static LauncherError JsonError(std::string text) {
        return text_variant(Kind::JsonError, std::move(text));
    }
    static LauncherError NetworkError() {
        return {Kind::NetworkError};
    }
    static LauncherError Custom(std::string text) {
        return text_variant(Kind::Custom, std::move(text));
    }
    static LauncherError ArchiveError(ComponentError e) {
        return {Kind::ArchiveError, std::move(e)};
    }
    static LauncherError LenParse(ComponentError e) {
        return {Kind::LenParse, std::move(e)};
    }
    static LauncherError NoLen() {
        return {Kind::NoLen};
    }
    static LauncherError IOError(ComponentError e) {
        return {Kind::IOError, std::move(e)};
    }
    static LauncherError IOError(std::error_code code) {
        return IOError(ComponentError::from_os(code));
    }
    static LauncherError NetError(ComponentError e) {
        return {Kind::NetError, std::move(e)};
    }
    static LauncherError ReadTimeOut();
    static LauncherError NoFilename(std::string url) {
        return text_variant(Kind::NoFilename, std::move(url));
    }
    static LauncherError UrlParseError(ComponentError e) {
        return {Kind::UrlParseError, std::move(e)};
    }
    static LauncherError JoinError(ComponentError e) {
        return {Kind::JoinError, std::move(e)};
    }
    static LauncherError ToStr();
    static LauncherError SHA256MisMatch(std::string text) {
        return text_variant(Kind::SHA256MisMatch, std::move(text));
    }
    static LauncherError Canceled();
    static LauncherError MultipleErrors(std::string text) {
        return text_variant(Kind::MultipleErrors, std::move(text));
    }

    Kind kind() const {
        return kind_;
    }
    std::string_view name() const;
    // The user-facing text; the front end receives it as a JSON string.
    std::string display() const;
    // The log form: the variant name with its payload's debug form.
    std::string debug() const;
    // The display text as a JSON string value.
    std::string json() const;

private:
    enum class PayloadKind : std::uint8_t { None, Text, Component };

    LauncherError(Kind kind) : kind_(kind) {}
    LauncherError(Kind kind, ComponentError e)
        : kind_(kind), payload_kind_(PayloadKind::Component), payload_(std::move(e)) {}
    static LauncherError text_variant(Kind kind, std::string text) {
        LauncherError e(kind);
        e.payload_kind_ = PayloadKind::Text;
        e.payload_.display = std::move(text);
        return e;
    }

    Kind kind_;
    PayloadKind payload_kind_ = PayloadKind::None;
    ComponentError payload_;
};

// A text in double quotes with the escapes of the log's debug form: \" \\ \n \r \t \0 and
// \u{hex} for other control characters. Also the form paths take in log lines.
std::string debug_quoted(std::string_view text);

}  // namespace velmora
