/*
 * Tests for the profile state: the built-in configuration text and its parser, writing a Profile
 * as a record text with save_state, reading it back with parse_state, the product-name check, and
 * load_state with its fallbacks. Parser tests splice values into a known-good record with
 * sample_text_with and replaced, so a failure points at the spliced part. The LoadState fixture
 * points XDG_CONFIG_HOME at a temporary folder whose install path file names a base folder. It
 * compares the shared log file before and after each test to see what that test logged.
 */
#include "profile/state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/logger.hpp"
#include "build_settings.hpp"
#include "testing/files.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::read_file;
using testing::write_file;

// The fields in order are name, channel, server, directory, version and env_vars, the order in
// which save_state writes them.
Profile sample_profile() {
    return {"Velmora", "5028", "https://versions.example", "D:\\Games\\Velmora", "1.2.3", "A=1"};
}

// save_state's text for sample_profile().
const std::string kSampleText =
    "(\r\n"
    "    name: \"Velmora\",\r\n"
    "    channel: \"5028\",\r\n"
    "    server: \"https://versions.example\",\r\n"
    "    directory: \"D:\\\\Games\\\\Velmora\",\r\n"
    "    version: Some(\"1.2.3\"),\r\n"
    "    env_vars: \"A=1\",\r\n"
    ")";

// A state text holding sample_profile() whose fields are split by `between` after server.
std::string sample_text_with(const std::string& between) {
    // `between` goes after the server field's comma and before directory, so an empty string still
    // leaves a valid record.
    return "(name: \"Velmora\", channel: \"5028\", server: \"https://versions.example\", " +
           between + " directory: \"D:\\\\Games\\\\Velmora\", version: Some(\"1.2.3\"), " +
           "env_vars: \"A=1\")";
}

// `text` with the first `from` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    // If `from` is absent, find returns npos and replace throws std::out_of_range, so callers must
    // pass text that holds it.
    return text.replace(text.find(from), from.size(), to);
}

// The text is three key lines, channel, host, then name, each ending in CRLF.
TEST(BuiltinConfig, TextIsThreeCrlfLines) {
    EXPECT_EQ(builtin_config_text(), std::string("channel = \"5028\"\r\nhost = \"") +
                                         build::kVersionHost + "\"\r\nname = \"Velmora\"\r\n");
}

// Channel and host come from the configuration. The name is the product name, and directory,
// version and env_vars are empty.
TEST(BuiltinConfig, DefaultProfileTakesChannelAndHostFromIt) {
    const Profile expected{"Velmora", "5028", build::kVersionHost, {}, std::nullopt, {}};
    EXPECT_EQ(default_profile(), expected);
}

// Leading blank lines, tabs, a bare LF ending and a trailing line of spaces are all tolerated, and
// the name key does not disturb channel or host.
TEST(BuiltinConfig, ParseTrimsWhiteSpaceAndIgnoresOtherKeys) {
    const auto config =
        parse_config("\r\n  \tchannel = \"7\"\r\nname = \"Other\"\r\nhost = \"https://h\"\n  \r\n");
    ASSERT_TRUE(config.ok()) << config.error().debug();
    EXPECT_EQ(config->channel, "7");
    EXPECT_EQ(config->host, "https://h");
}

// Each bad text must fail with a description naming the key at fault, or "configuration" for a
// broken line. An unquoted number and a repeated key both count against channel.
TEST(BuiltinConfig, ParseRejectsMissingRepeatedOrMistypedKeys) {
    struct Case {
        const char* text;
        const char* names;  // a word the description must hold
    };
    const Case cases[] = {
        {"host = \"https://h\"", "channel"},
        {"channel = \"1\"", "host"},
        {"channel = 5028\nhost = \"https://h\"", "channel"},
        {"channel = \"1\"\nchannel = \"2\"\nhost = \"https://h\"", "channel"},
        {"channel = \"1\"\nhost = ", "configuration"},
        {"", "channel"},
    };
    for (const Case& c : cases) {
        const auto config = parse_config(c.text);
        ASSERT_FALSE(config.ok()) << c.text;
        EXPECT_THAT(config.error().display(), HasSubstr(c.names)) << c.text;
    }
}

// Each field goes on its own line, indented four spaces and ending in a comma, with the record's
// parentheses on lines of their own.
TEST(SaveState, WritesEightCrlfLinesWithTrailingCommas) {
    const auto text = save_state(sample_profile());
    ASSERT_TRUE(text.ok()) << text.error().debug();
    EXPECT_EQ(*text, kSampleText);
}

// An absent version writes None. The text still has seven line breaks, and nothing follows the
// closing parenthesis.
TEST(SaveState, WritesNoneForAnAbsentVersion) {
    Profile profile = sample_profile();
    profile.version.reset();
    const auto text = save_state(profile);
    ASSERT_TRUE(text.ok());
    EXPECT_THAT(*text, HasSubstr("\r\n    version: None,\r\n    env_vars:"));
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 7);
    EXPECT_EQ(text->back(), ')');
}

TEST(SaveState, EscapesTextsAndReadsThemBack) {
    struct Case {
        std::string server;
        std::string written;
    };
    const Case cases[] = {
        {"C:\\svc\\", R"("C:\\svc\\")"},
        {"say \"hi\" 'there'", R"("say \"hi\" \'there\'")"},
        {"a\tb\rc\nd", R"("a\tb\rc\nd")"},
        {std::string("nul\0end", 7), R"("nul\0end")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"\u0085 \u200b \u2028 \ufeff", R"("\u{85} \u{200b} \u{2028} \u{feff}")"},
        {"h\u00e9llo \u65e5\u672c \U0001F600", "\"h\u00e9llo \u65e5\u672c \U0001F600\""},
    };
    for (const Case& c : cases) {
        Profile profile = sample_profile();
        profile.server = c.server;
        const auto text = save_state(profile);
        ASSERT_TRUE(text.ok()) << c.written;
        EXPECT_THAT(*text, HasSubstr("\r\n    server: " + c.written + ",\r\n")) << c.written;
        const auto read = parse_state(*text);
        ASSERT_TRUE(read.ok()) << read.error().debug();
        EXPECT_EQ(*read, profile) << c.written;
    }
}

// Bytes that are not UTF-8, whether in a path or a plain text field, make save_state fail with
// RonError rather than write them.
TEST(SaveState, RefusesTextThatIsNotUtf8) {
    Profile bad_path = sample_profile();
    bad_path.directory = fs::path(std::string("/games/\xff\xfe"));
    Profile bad_name = sample_profile();
    bad_name.env_vars = "A=\xc3";
    for (const Profile& profile : {bad_path, bad_name}) {
        const auto text = save_state(profile);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().kind(), LauncherError::Kind::RonError);
        EXPECT_THAT(text.error().debug(), HasSubstr("not valid UTF-8"));
    }
}

// parse_state accepts a leading type name, fields in any order, LF line ends, spaces inside Some(
// ), no trailing comma, and blank lines after the record.
TEST(ParseState, ReadsFieldsInAnyOrderWithLfTypeNameAndNoTrailingComma) {
    const auto read = parse_state(
        "Profile (\n  env_vars: \"A=1\",\n  version: Some( \"1.2.3\" ),\n"
        "  directory: \"D:\\\\Games\\\\Velmora\" , server:\"https://versions.example\",\n"
        "  channel: \"5028\", name: \"Velmora\"\n)\n\n");
    ASSERT_TRUE(read.ok()) << read.error().debug();
    EXPECT_EQ(*read, sample_profile());
}

// An omitted version reads as absent when the other fields are present.
TEST(ParseState, MissingVersionMeansAbsent) {
    const auto read = parse_state(
        "(name: \"Velmora\", channel: \"1\", server: \"s\", directory: \"\", env_vars: \"\")");
    ASSERT_TRUE(read.ok()) << read.error().debug();
    EXPECT_EQ(read->version, std::nullopt);
}

TEST(ParseState, ReadsUnicodeEscapes) {
    Profile expected = sample_profile();
    expected.env_vars = "\u00e9\U0001F600\x01";
    const auto read = parse_state(
        "(name: \"Velmora\", channel: \"5028\", server: \"https://versions.example\", "
        "directory: \"D:\\\\Games\\\\Velmora\", version: Some(\"1.2.3\"), "
        "env_vars: \"\\u{E9}\\u{1f600}\\u{0001}\")");
    ASSERT_TRUE(read.ok()) << read.error().debug();
    EXPECT_EQ(*read, expected);
}

// Each value goes into an unknown field named extra. The parser must skip it whole, including
// brackets inside strings and nested lists, maps, tuples and named structs, and still read the
// known fields.
TEST(ParseState, SkipsUnknownFieldsWithAnyValue) {
    const char* values[] = {
        "42",
        "-1.5e-3",
        "+.5",
        "0xFF_FF",
        "0b1010",
        "'x'",
        "'\\''",
        "'\\u{e9}'",
        "\"text with ) and ] inside\"",
        "true",
        "None",
        "Some(3)",
        "Unit",
        "[]",
        "[1, [2, [3]], [],]",
        "{\"a\": 1, 2: [3], (1, 2): {},}",
        "()",
        "(1, \"two\", ())",
        "(x: 1, y: (z: [Some(1)]),)",
        "Point(x: 1, y: -2)",
        "Pair(1, 'c')",
    };
    for (const char* value : values) {
        const auto read = parse_state(sample_text_with(std::string("extra: ") + value + ","));
        ASSERT_TRUE(read.ok()) << value << ": " << read.error().debug();
        EXPECT_EQ(*read, sample_profile()) << value;
    }
}

// 127 brackets plus the record's own parentheses make 128 levels, the limit. The wide list holds
// 800 values but stays only a few levels deep.
TEST(ParseState, AcceptsNestingUpToTheLimitWhateverTheWidth) {
    // The record's own parentheses are the first level; closed siblings do not add up.
    std::string wide = "[";
    for (int i = 0; i < 200; ++i)
        wide += "[1], (2,), Some(3), {4: 5}, ";
    const std::string values[] = {
        std::string(127, '[') + std::string(127, ']'),
        wide + "]",
    };
    for (const std::string& value : values) {
        const auto read = parse_state(sample_text_with("x: " + value + ","));
        ASSERT_TRUE(read.ok()) << read.error().debug();
        EXPECT_EQ(*read, sample_profile());
    }
}

TEST(ParseState, RejectsBrokenRecords) {
    struct Case {
        const char* label;
        std::string text;
        const char* description;  // a fragment of the error's debug form
    };
    const Case cases[] = {
        {"empty file", "", "expected `(`, found the end of the text"},
        {"white space only", " \r\n ", "expected `(`"},
        {"no fields", "()", "missing field `name`"},
        {"other type name", "Config" + sample_text_with(""), "expected `(`, found `Config`"},
        {"bare-string version",
         "(\r\n    name: \"Velmora\",\r\n    channel: \"5028\",\r\n    server: \"s\",\r\n"
         "    directory: \"\",\r\n    version: \"1.2.3\",\r\n    env_vars: \"\",\r\n)",
         "line: 6, column: 14"},
        {"text after the record", kSampleText + "\r\nx", "found `x`"},
        {"second record", kSampleText + "()", "expected the end of the text, found `(`"},
        {"repeated field", sample_text_with("channel: \"9\","), "repeated field `channel`"},
        {"repeated unknown field", sample_text_with("x: 1, x: 2,"), "repeated field `x`"},
        {"missing field", "(name: \"Velmora\", channel: \"1\", server: \"s\", directory: \"\")",
         "missing field `env_vars`"},
        {"number for a text", replaced(kSampleText, "\"Velmora\"", "5"), "expected a text"},
        {"unclosed record", "(name: \"Velmora\",", "found the end of the text"},
        {"two commas", sample_text_with(","), "expected a field name, found `,`"},
        {"no colon", sample_text_with("extra 1,"), "expected `:`"},
        {"no comma", sample_text_with("extra: 1"), "expected `,` or `)`"},
        {"unknown escape", sample_text_with("x: \"\\q\","), "unknown escape"},
        {"unterminated text", "(name: \"Velmora", "unterminated text"},
        {"surrogate escape", sample_text_with("x: \"\\u{d800}\","), "no Unicode character"},
        {"broken number", sample_text_with("x: 12ab,"), "invalid number"},
        {"broken value", sample_text_with("x: [1 2],"), "expected `,` or `]`"},
        {"unclosed Some", replaced(kSampleText, "\"1.2.3\")", "\"1.2.3\""), "expected `)`"},
        {"field in a list", sample_text_with("x: [name: 1],"), "expected `,` or `]`"},
        {"not UTF-8", sample_text_with("x: \"\xc3\x28\","), "not valid UTF-8"},
        {"nesting too deep",
         sample_text_with("deep: " + std::string(128, '[') + std::string(128, ']') + ","),
         "deeper than 128 levels"},
    };
    for (const Case& c : cases) {
        const auto read = parse_state(c.text);
        ASSERT_FALSE(read.ok()) << c.label;
        EXPECT_EQ(read.error().kind(), LauncherError::Kind::RonError) << c.label;
        EXPECT_THAT(read.error().debug(), HasSubstr(c.description)) << c.label;
    }
}

TEST(ParseState, ErrorPositionCountsCharactersNotBytes) {
    const auto read = parse_state("(\n    name: \"\u65e5\u672c\" channel: \"1\")");
    ASSERT_FALSE(read.ok());
    EXPECT_THAT(read.error().debug(), HasSubstr("line: 2, column: 16"));
}

// A loaded profile is kept, with its untrimmed name, when that name equals the product name after
// trimming white space, including U+3000 and U+00A0. Otherwise the default profile replaces it,
// and case or inner changes do not pass.
TEST(ProductCheck, KeepsProfilesNamingTheProductUntrimmed) {
    struct Case {
        const char* name;
        bool passes;
    };
    const Case cases[] = {
        {"Velmora", true},       {" Velmora ", true},
        {"\tVelmora\r\n", true}, {"\u3000Velmora\u00a0", true},
        {"velmora", false},      {"Velmora2", false},
        {"Vel mora", false},     {"", false},
        {"Other", false},
    };
    for (const Case& c : cases) {
        Profile loaded = sample_profile();
        loaded.name = c.name;
        EXPECT_EQ(product_checked(loaded), c.passes ? loaded : default_profile()) << c.name;
    }
}

// Starts the file logger once for the whole test program, in a folder of its own.
const fs::path& log_file() {
    // The statics make the folder and the logger live for the whole program, so init_logger runs
    // once and every LoadState test appends to one file.
    static const testing::TempDir folder;
    static const fs::path path = [] {
        log::init_logger(folder.path(), "launcher.log", log::Level::Debug, false);
        return folder / "launcher.log";
    }();
    return path;
}

// An install base named by the install path file under a temporary XDG_CONFIG_HOME.
class LoadState : public ::testing::Test {
protected:
    // The install path file holds the base folder's path, and state_path is
    // Caches/launcher_state.ron under that base.
    void SetUp() override {
        env_.set("XDG_CONFIG_HOME", (root_ / "config").string());
        fs::create_directories(root_ / "config" / "elauncher");
        fs::create_directories(root_ / "base");
        write_file(root_ / "config" / "elauncher" / ".install_path.txt", (root_ / "base").string());
        // Calling log_file here also starts the logger before the first load_state. The recorded
        // size lets new_log return only what this test wrote.
        log_size_before_ = read_file(log_file()).size();
    }

    fs::path state_path() const { return root_ / "base" / "Caches" / "launcher_state.ron"; }

    // What this test has logged so far.
    std::string new_log() const { return read_file(log_file()).substr(log_size_before_); }

    testing::TempDir root_;
    testing::ScopedEnv env_;
    std::size_t log_size_before_ = 0;
};

// A missing state file still leaves the Caches folder created, and the OS error is logged with the
// quoted file path.
TEST_F(LoadState, MissingFileGivesDefaultsAndLogsTheOpenError) {
    EXPECT_EQ(load_state(), default_profile());
    EXPECT_TRUE(fs::is_directory(root_ / "base" / "Caches"));
    EXPECT_THAT(new_log(), HasSubstr("get the save state file failed No such file or directory "
                                     "(os error 2) the file path " +
                                     debug_quoted(state_path().string())));
}

TEST_F(LoadState, UnparsableFileGivesDefaultsAndLogsTheParserError) {
    fs::create_directories(state_path().parent_path());
    Profile stored = sample_profile();
    stored.channel = "9999";
    write_file(state_path(), replaced(save_state(stored).value(), "Some(\"1.2.3\")", "\"1.2.3\""));
    EXPECT_EQ(load_state(), default_profile());
    EXPECT_THAT(new_log(),
                HasSubstr("get the save state file failed RonError(ParseError { line: 6"));
}

// A folder in place of the file makes reading fail with "Is a directory", which also falls back to
// the defaults.
TEST_F(LoadState, UnreadableFileGivesDefaults) {
    fs::create_directories(state_path());
    EXPECT_EQ(load_state(), default_profile());
    EXPECT_THAT(new_log(), HasSubstr("get the save state file failed Is a directory"));
}

// A well-formed record naming the product is returned as stored, channel and server included, and
// nothing is logged.
TEST_F(LoadState, StoredRecordWinsOverTheBuiltinConfiguration) {
    fs::create_directories(state_path().parent_path());
    Profile stored = sample_profile();
    stored.channel = "9999";
    stored.server = "https://elsewhere.example";
    write_file(state_path(), save_state(stored).value());
    EXPECT_EQ(load_state(), stored);
    EXPECT_EQ(new_log(), "");
}

}  // namespace
}  // namespace velmora
