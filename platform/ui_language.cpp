// LANGIDs from language names. Both hold on every platform: the interface language is the most
// preferred one of the user's list.
#include "platform/ui_language.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/ascii_case.hpp"

namespace velmora::platform {

namespace {

constexpr std::uint16_t kEnglishUnitedStates = 0x0409;

// Language name and LANGID (sublanguage << 10 | primary language) of the common Windows
// interface languages.
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 44> kLangIds{{
    {"ar-SA", 0x0401}, {"bg-BG", 0x0402}, {"ca-ES", 0x0403},      {"zh-TW", 0x0404},
    {"cs-CZ", 0x0405}, {"da-DK", 0x0406}, {"de-DE", 0x0407},      {"el-GR", 0x0408},
    {"en-US", 0x0409}, {"fi-FI", 0x040B}, {"fr-FR", 0x040C},      {"he-IL", 0x040D},
    {"hu-HU", 0x040E}, {"it-IT", 0x0410}, {"ja-JP", 0x0411},      {"ko-KR", 0x0412},
    {"nl-NL", 0x0413}, {"nb-NO", 0x0414}, {"pl-PL", 0x0415},      {"pt-BR", 0x0416},
    {"ro-RO", 0x0418}, {"ru-RU", 0x0419}, {"hr-HR", 0x041A},      {"sk-SK", 0x041B},
    {"sv-SE", 0x041D}, {"th-TH", 0x041E}, {"tr-TR", 0x041F},      {"id-ID", 0x0421},
    {"uk-UA", 0x0422}, {"sl-SI", 0x0424}, {"et-EE", 0x0425},      {"lv-LV", 0x0426},
    {"lt-LT", 0x0427}, {"vi-VN", 0x042A}, {"zh-CN", 0x0804},      {"de-CH", 0x0807},
    {"en-GB", 0x0809}, {"pt-PT", 0x0816}, {"sr-Latn-RS", 0x241A}, {"zh-HK", 0x0C04},
    {"en-AU", 0x0C09}, {"es-ES", 0x0C0A}, {"zh-SG", 0x1004},      {"zh-MO", 0x1404},
}};

}  // namespace

std::uint16_t langid_from_language_name(std::string_view name) {
    const auto entry = std::find_if(kLangIds.begin(), kLangIds.end(), [name](const auto& e) {
        return equal_ignoring_ascii_case(e.first, name);
    });
    return entry == kLangIds.end() ? kEnglishUnitedStates : entry->second;
}

std::uint16_t default_ui_langid() {
    const auto languages = preferred_ui_languages();
    return languages.empty() ? kEnglishUnitedStates : langid_from_language_name(languages.front());
}

}  // namespace velmora::platform
