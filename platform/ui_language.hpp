#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// The user's preferred interface languages as language names ("ja-JP", "en"), most preferred
// first; empty when none is set. Linux: LANGUAGE (colon-separated), then LC_ALL, LC_MESSAGES,
// LANG.
std::vector<std::string> preferred_ui_languages();

// Language name of one POSIX locale: "ko_KR.UTF-8" -> "ko-KR", "ja_JP@x" -> "ja-JP",
// "en" -> "en"; a bare "ja", "ko" or "zh" takes its usual region ("ja-JP", "ko-KR", "zh-CN");
// none for "C", "POSIX" and empty text.
std::optional<std::string> language_name_from_locale(std::string_view locale);

// Windows language identifier (LANGID) of a language name, matched without regard to case:
// "ko-KR" -> 0x0412, "zh-HK" -> 0x0C04; 0x0409 (English, United States) for names the table
// lacks.
std::uint16_t langid_from_language_name(std::string_view name);

// The user's interface language as a LANGID, like GetUserDefaultUILanguage: the first of
// preferred_ui_languages(), 0x0409 when none is set.
std::uint16_t default_ui_langid();

}  // namespace velmora::platform
