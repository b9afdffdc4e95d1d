#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/ui_language.hpp"

namespace velmora::platform {

namespace {

// Splits a LANGUAGE-style list on ':' and appends the language names not yet listed.
void append_languages(std::string_view list, std::vector<std::string>& out) {
    while (!list.empty()) {
        const auto colon = list.find(':');
        const auto entry = list.substr(0, colon);
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
        auto name = language_name_from_locale(entry);
        if (name && std::find(out.begin(), out.end(), *name) == out.end()) {
            out.push_back(std::move(*name));
        }
    }
}

// Windows names an interface language with its region; a bare code of these languages takes
// the region it usually stands for, so "ja" reads as "ja-JP" does.
constexpr std::pair<std::string_view, std::string_view> kUsualRegions[] = {
    {"ja", "ja-JP"}, {"ko", "ko-KR"}, {"zh", "zh-CN"}};

}  // namespace

std::optional<std::string> language_name_from_locale(std::string_view locale) {
    const auto base = locale.substr(0, locale.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX") {
        return std::nullopt;
    }
    for (const auto& [code, name] : kUsualRegions) {
        if (base == code) {
            return std::string(name);
        }
    }
    std::string name(base);
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

std::vector<std::string> preferred_ui_languages() {
    std::vector<std::string> languages;
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable)) {
            append_languages(value, languages);
        }
    }
    return languages;
}

}  // namespace velmora::platform
