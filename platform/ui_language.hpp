#pragma once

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

}  // namespace velmora::platform
