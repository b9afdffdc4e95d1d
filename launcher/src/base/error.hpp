#pragma once

#include <cstdint>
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
    // A component whose display and debug forms are the same text.
    static ComponentError plain(std::string text);
};

// The display text of an operating-system error: "<message> (os error <code>)".
std::string os_error_text(std::error_code code);

// The one error type of the launcher's operations. Variants keep the spec's order and names.
class [[nodiscard]] LauncherError {
public:
    enum class Kind : std::uint8_t {
        IoError,
        EGuiError,
        RonError,
        JsonError,
        NetworkError,
        Custom,
        ArchiveError,
        LenParse,
        NoLen,
        IOError,
        NetError,
        ReadTimeOut,
        NoFilename,
        UrlParseError,
        JoinError,
        ToStr,
        SHA256MisMatch,
        Canceled,
        MultipleErrors,
    };

    static LauncherError IoError() { return {Kind::IoError}; }
    static LauncherError EGuiError() { return {Kind::EGuiError}; }
    static LauncherError RonError(ComponentError e) { return {Kind::RonError, std::move(e)}; }
    static LauncherError JsonError(std::string text) {
        return text_variant(Kind::JsonError, std::move(text));
    }
    static LauncherError NetworkError() { return {Kind::NetworkError}; }
    static LauncherError Custom(std::string text) {
        return text_variant(Kind::Custom, std::move(text));
    }
    static LauncherError ArchiveError(ComponentError e) {
        return {Kind::ArchiveError, std::move(e)};
    }
    static LauncherError LenParse(ComponentError e) { return {Kind::LenParse, std::move(e)}; }
    static LauncherError NoLen() { return {Kind::NoLen}; }
    static LauncherError IOError(ComponentError e) { return {Kind::IOError, std::move(e)}; }
    static LauncherError IOError(std::error_code code) {
        return IOError(ComponentError::from_os(code));
    }
    static LauncherError NetError(ComponentError e) { return {Kind::NetError, std::move(e)}; }
    static LauncherError ReadTimeOut();
    static LauncherError NoFilename(std::string url) {
        return text_variant(Kind::NoFilename, std::move(url));
    }
    static LauncherError UrlParseError(ComponentError e) {
        return {Kind::UrlParseError, std::move(e)};
    }
    static LauncherError JoinError(ComponentError e) { return {Kind::JoinError, std::move(e)}; }
    static LauncherError ToStr();
    static LauncherError SHA256MisMatch(std::string text) {
        return text_variant(Kind::SHA256MisMatch, std::move(text));
    }
    static LauncherError Canceled();
    static LauncherError MultipleErrors(std::string text) {
        return text_variant(Kind::MultipleErrors, std::move(text));
    }

    Kind kind() const { return kind_; }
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
