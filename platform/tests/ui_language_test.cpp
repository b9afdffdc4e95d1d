/*
 * Pins the mapping from POSIX locales and locale variables to language names, and the ASCII-only
 * case folding that the language lookups rely on. Table rows set the four locale variables through
 * a ScopedEnv and compare the whole ordered list that preferred_ui_languages returns.
 */
#include "platform/ui_language.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii_case.hpp"
#include "testing/scoped_env.hpp"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using velmora::testing::ScopedEnv;

struct LocaleCase {
    const char* locale;
    std::optional<std::string> name;
};

class LocaleNames : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleNames, MapsPosixLocaleToLanguageName) {
    EXPECT_EQ(language_name_from_locale(GetParam().locale), GetParam().name);
}

// Text from the first '.' or '@' on is dropped and '_' becomes '-'; only an exact bare ja, ko or
// zh gains a region, so jam stays jam, and C, POSIX or an empty base give no name.
INSTANTIATE_TEST_SUITE_P(
    Table, LocaleNames,
    ::testing::Values(LocaleCase{"ko_KR.UTF-8", "ko-KR"}, LocaleCase{"ja_JP@x", "ja-JP"},
                      LocaleCase{"de_DE.ISO-8859-15@euro", "de-DE"}, LocaleCase{"zh_TW", "zh-TW"},
                      LocaleCase{"en", "en"}, LocaleCase{"ja", "ja-JP"},
                      LocaleCase{"ko.UTF-8", "ko-KR"}, LocaleCase{"zh", "zh-CN"},
                      LocaleCase{"zh_HK.UTF-8", "zh-HK"}, LocaleCase{"jam", "jam"},
                      LocaleCase{"C", std::nullopt}, LocaleCase{"C.UTF-8", std::nullopt},
                      LocaleCase{"POSIX", std::nullopt}, LocaleCase{"", std::nullopt},
                      LocaleCase{".UTF-8", std::nullopt}));

struct LanguageEnvCase {
    std::optional<std::string> language, lc_all, lc_messages, lang;
    std::vector<std::string> expected;
};

class PreferredLanguages : public ::testing::TestWithParam<LanguageEnvCase> {};

TEST_P(PreferredLanguages, ReadsVariablesInPriorityOrder) {
    const auto& c = GetParam();
    ScopedEnv env;
    env.set("LANGUAGE", c.language);
    env.set("LC_ALL", c.lc_all);
    env.set("LC_MESSAGES", c.lc_messages);
    env.set("LANG", c.lang);
    EXPECT_EQ(preferred_ui_languages(), c.expected);
}

using Langs = std::vector<std::string>;
// Each variable's names are appended in turn, LANGUAGE first, with later duplicates dropped: ja_JP
// and ja_JP.UTF-8 both yield ja-JP, which is kept once. Empty entries between colons and C or
// POSIX values add nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, PreferredLanguages,
    ::testing::Values(
        LanguageEnvCase{"ja_JP:en", std::nullopt, std::nullopt, "ko_KR.UTF-8",
                        Langs{"ja-JP", "en", "ko-KR"}},
        LanguageEnvCase{std::nullopt, "fr_FR.UTF-8", "de_DE.UTF-8", "it_IT.UTF-8",
                        Langs{"fr-FR", "de-DE", "it-IT"}},
        LanguageEnvCase{"::pt_BR::", std::nullopt, std::nullopt, std::nullopt, Langs{"pt-BR"}},
        LanguageEnvCase{"ja_JP", std::nullopt, std::nullopt, "ja_JP.UTF-8", Langs{"ja-JP"}},
        LanguageEnvCase{"ja:ko", std::nullopt, std::nullopt, "ja_JP.UTF-8",
                        Langs{"ja-JP", "ko-KR"}},
        LanguageEnvCase{"zh_TW:zh", std::nullopt, std::nullopt, std::nullopt,
                        Langs{"zh-TW", "zh-CN"}},
        LanguageEnvCase{"", "C", "POSIX", "C.UTF-8", Langs{}},
        LanguageEnvCase{std::nullopt, std::nullopt, std::nullopt, std::nullopt, Langs{}}));

// Only A-Z fold, in every locale: bytes of other scripts and of UTF-8 sequences stay apart.
TEST(AsciiCase, FoldsOnlyTheAsciiLetters) {
    // Pairs that differ only in the 0x20 bit outside A-Z, such as [ and {, must stay unequal;
    // strings of different length never match.
    const struct {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"ZH-tw", "zh-TW", true}, {"HKEY_Local_Machine", "hkey_local_machine", true},
        {"\xC4", "\xE4", false},  {"\xC3\x84", "\xC3\xA4", false},
        {"it-IT", "IT-it", true}, {"a", "ab", false},
        {"[", "{", false},        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
    // @, [ and ` sit just outside the letter ranges and the non-ASCII byte is kept, so only C, U,
    // T, F and Z are lowered.
    EXPECT_EQ(ascii_lowercase("Charset=UTF-8 \xC4@Z[`"), "charset=utf-8 \xC4@z[`");
}

}  // namespace
}  // namespace velmora::platform
