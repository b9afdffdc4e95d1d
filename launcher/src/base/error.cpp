/*
 * Builds the display, debug and JSON texts of launcher errors, and the texts of operating-system
 * errors. An error's kind selects a table row holding its name, fixed display text and whether the
 * payload follows. Its payload kind picks the debug form, which uses debug_quoted for escaped
 * quoting.
 */
#include "base/error.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

struct KindText {
    std::string_view name;
    std::string_view display;
    bool with_payload;
};

// Expanded from the same list as Kind, so row i belongs to the kind whose value is i.
constexpr KindText kKinds[] = {
#define VELMORA_ERROR_KIND(name, text, with_payload) {#name, text, with_payload},
    VELMORA_LAUNCHER_ERROR_KINDS(VELMORA_ERROR_KIND)
#undef VELMORA_ERROR_KIND
};

const KindText& kind_text(LauncherError::Kind kind) {
    return kKinds[static_cast<std::size_t>(kind)];
}

}  // namespace

ComponentError ComponentError::from_os(std::error_code code) {
    const std::string message = code.message();
    // For code 2 with message M: display "M (os error 2)", debug "Os { code: 2, message: "M" }";
    // doubled braces are literal braces in fmt.
    return {fmt::format("{} (os error {})", message, code.value()),
            fmt::format("Os {{ code: {}, message: {} }}", code.value(), debug_quoted(message))};
}

ComponentError ComponentError::from_os(const std::filesystem::path& path, std::error_code code) {
    ComponentError os = from_os(code);
    os.display = fmt::format("{}: {}", path.string(), os.display);
    return os;
}

std::string os_error_text(std::error_code code) {
    return ComponentError::from_os(code).display;
}

ComponentError ComponentError::plain(std::string text) {
    // Braced initializers run left to right, so display copies the text before debug takes it by
    // move.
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
    return kind_text(kind_).name;
}

std::string LauncherError::display() const {
    const KindText& text = kind_text(kind_);
    std::string out(text.display);
    // Kinds flagged false, such as RonError, show only their fixed text even when they hold a
    // payload.
    if (text.with_payload) {
        out += payload_.display;
    }
    return out;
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
    // Compact output that keeps non-ASCII bytes as they are and turns invalid UTF-8 into U+FFFD
    // rather than throwing.
    return nlohmann::json(display()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F are encoded in UTF-8 as 0xC2 followed by 0x80 to 0x9F.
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
