/*
 * Checks the launcher's error type and its Result wrapper: the exact display, debug and JSON texts
 * of each LauncherError variant, the escaping done by debug_quoted, how Result holds a value or an
 * error, how VELMORA_TRY returns early, and how panic reports to a hook before throwing Panic. A
 * table of cases feeds a parameterised suite named after each variant. Panic tests swap in a
 * recording hook with take_panic_hook and put the previous hook back before any assertion can
 * return, so later tests keep the original reporting.
 */
#include "base/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "base/result.hpp"
#include "foundation/panic.hpp"

namespace velmora {
namespace {

// One row per variant: the error and the two texts that its display() and debug() must give
// exactly.
struct TextCase {
    LauncherError error;
    std::string display;
    std::string debug;
};

// A wrapped inner error that displays as "inner text" and debugs as "Inner { detail: 1 }". In the
// rows below, every variant built from it shows the inner debug form in debug(), while display()
// differs by variant: ArchiveError, NetError, UrlParseError and JoinError append "inner text", but
// RonError and LenParse leave it out.
const ComponentError kComponent{"inner text", "Inner { detail: 1 }"};

// Edge cases in the table: an empty JsonError payload still leaves the trailing space in display;
// Custom's debug escapes the quotes in its payload; MultipleErrors displays its payload alone,
// with nothing around it; and IOError built from ENOENT ends in "(os error 2)".
const TextCase kCases[] = {
    {LauncherError::IoError(), "io error encounter", "IoError"},
    {LauncherError::EGuiError(), "FATAL: Failed to start GUI!", "EGuiError"},
    {LauncherError::RonError(kComponent), "FATAL: Failed to save/load launcher configuration!",
     "RonError(Inner { detail: 1 })"},
    {LauncherError::JsonError(""), "json decode some error ", "JsonError(\"\")"},
    {LauncherError::NetworkError(), "Error while performing network operations.", "NetworkError"},
    {LauncherError::Custom("say \"hi\""), "custom error say \"hi\"", "Custom(\"say \\\"hi\\\"\")"},
    {LauncherError::ArchiveError(kComponent), "Error with downloaded launcher archive inner text",
     "ArchiveError(Inner { detail: 1 })"},
    {LauncherError::LenParse(kComponent), "Failed to parse content-length",
     "LenParse(Inner { detail: 1 })"},
    {LauncherError::NoLen(), "Content length is 0", "NoLen"},
    {LauncherError::IOError(std::error_code(ENOENT, std::generic_category())),
     "IO error: No such file or directory (os error 2)",
     "IOError(Os { code: 2, message: \"No such file or directory\" })"},
    {LauncherError::NetError(kComponent), "Network error: inner text",
     "NetError(Inner { detail: 1 })"},
    {LauncherError::ReadTimeOut(), "Network error: deadline has elapsed",
     "ReadTimeOut(Elapsed(()))"},
    {LauncherError::NoFilename("http://h/"), "No filename in url http://h/",
     "NoFilename(\"http://h/\")"},
    {LauncherError::UrlParseError(kComponent), "URL parsing error: inner text",
     "UrlParseError(Inner { detail: 1 })"},
    {LauncherError::JoinError(kComponent), "Join error: inner text",
     "JoinError(Inner { detail: 1 })"},
    {LauncherError::ToStr(), "Header to string error: failed to convert header to a str",
     "ToStr(ToStrError { _priv: () })"},
    {LauncherError::SHA256MisMatch("abc"), "SHA sum mismatch: abc", "SHA256MisMatch(\"abc\")"},
    {LauncherError::Canceled(), "Canceled: oneshot canceled", "Canceled(Canceled)"},
    {LauncherError::MultipleErrors("- [a]\n"), "- [a]\n", "MultipleErrors(\"- [a]\\n\")"},
};

// gtest prints a failing parameter through this overload; printing only the variant name keeps the
// output short instead of a byte dump of the struct.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.error.name();
}

class ErrorTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorTexts, DisplayAndDebugForms) {
    EXPECT_EQ(GetParam().error.display(), GetParam().display);
    EXPECT_EQ(GetParam().error.debug(), GetParam().debug);
}

// Test names come from name(), so each row must use a different variant and each name must be a
// valid gtest identifier.
INSTANTIATE_TEST_SUITE_P(AllVariants, ErrorTexts, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.error.name()); });

TEST(ErrorJson, IsTheDisplayTextAsAJsonString) {
    EXPECT_EQ(LauncherError::NoLen().json(), "\"Content length is 0\"");
    EXPECT_EQ(LauncherError::MultipleErrors("- [a]\n").json(), "\"- [a]\\n\"");
    EXPECT_EQ(LauncherError::Custom("q\"b\\").json(), "\"custom error q\\\"b\\\\\"");
}

TEST(ErrorJson, PayloadThatIsNotUtf8StillGivesAString) {
    // The lone 0xFF byte comes back as U+FFFD (bytes EF BF BD), so the JSON stays valid UTF-8
    // instead of failing.
    EXPECT_EQ(LauncherError::Custom("\xff").json(), "\"custom error \xef\xbf\xbd\"");
}

TEST(DebugQuoted, EscapesControlCharactersOnly) {
    EXPECT_EQ(debug_quoted("C:\\Users\\a"), "\"C:\\\\Users\\\\a\"");
    EXPECT_EQ(debug_quoted(std::string("a\0b\x01\x7f", 5)), "\"a\\0b\\u{1}\\u{7f}\"");
    // The C1 control U+0085 is escaped as well, but printable non-ASCII such as é and 解, and the
    // single quote, pass through unchanged.
    EXPECT_EQ(debug_quoted("\xc2\x85 é 解'"), "\"\\u{85} é 解'\"");
}

TEST(ResultType, HoldsValueOrOneError) {
    Result<int> good = 7;
    Result<int> bad = LauncherError::NoLen();
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 7);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind(), LauncherError::Kind::NoLen);
    EXPECT_FALSE(Result<void>(LauncherError::IoError()).ok());
    // A default-built Result<void> is a success.
    EXPECT_TRUE(Result<void>().ok());
}

// Taking the side a Result does not hold stops with a text naming the access and the caller.
TEST(ResultType, WrongSideAccessIsAFatalStopAtTheCaller) {
    // Each case stores the line of its wrong access into `line` just before making it, so the test
    // can check that the panic points at the caller's line rather than at a line inside Result.
    struct Case {
        const char* name;
        std::function<void(std::uint32_t&)> access;
        std::string message;
    };
    const Case cases[] = {
        {"value of an error",
         [](std::uint32_t& line) {
             const Result<int> bad = LauncherError::NoFilename("http://h/");
             // __LINE__ + 1 is the next line, where the access is; the two lines must stay
             // adjacent or the location check fails.
             line = __LINE__ + 1;
             static_cast<void>(bad.value());
         },
         "Result::value() on an error: NoFilename(\"http://h/\")"},
        {"value of an os error",
         [](std::uint32_t& line) {
             // With std::error_code as the error type, the panic text uses the code's OS message,
             // "No such file or directory (os error 2)", in place of a LauncherError debug form.
             const Result<int, std::error_code> bad =
                 std::error_code(ENOENT, std::system_category());
             line = __LINE__ + 1;
             static_cast<void>(bad.value());
         },
         "Result::value() on an error: No such file or directory (os error 2)"},
        {"error of a value",
         [](std::uint32_t& line) {
             const Result<int> good = 3;
             line = __LINE__ + 1;
             static_cast<void>(good.error());
         },
         "Result::error() on a value"},
        {"error of a success",
         [](std::uint32_t& line) {
             Result<void> done;
             line = __LINE__ + 1;
             // Uses the rvalue error() of Result<void>, whose message says "on a success" rather
             // than "on a value".
             static_cast<void>(std::move(done).error());
         },
         "Result::error() on a success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PanicInfo> seen;
        // The hook captures `seen` by reference, so the previous hook is restored on the line
        // after the throw and before any ASSERT could leave the loop with the recording hook still
        // installed.
        PanicHook previous = take_panic_hook();
        set_panic_hook([&](const PanicInfo& info) { seen.push_back(info); });
        std::uint32_t line = 0;
        // EXPECT_THROW does not return on failure, so the restore below still runs even when no
        // Panic comes.
        EXPECT_THROW(c.access(line), Panic);
        set_panic_hook(std::move(previous));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].message, c.message);
        EXPECT_EQ(seen[0].location.line, line);
        // A substring match accepts any folder prefix in the recorded file name.
        EXPECT_NE(std::string(seen[0].location.file).find("error_test.cpp"), std::string::npos);
    }
}

// The first failing step's error comes back unchanged; nothing after it runs.
TEST(ResultType, TryReturnsTheFirstErrorAndStopsThere) {
    // Counts the calls to `step`, so the test can tell how many steps ran.
    int steps = 0;
    const auto step = [&](bool fails) -> Result<int> {
        ++steps;
        if (fails) {
            // The text carries the call count: the second call gives "custom error step 2".
            return LauncherError::Custom("step " + std::to_string(steps));
        }
        return steps;
    };
    const auto run = [&](bool first_fails, bool second_fails) -> Result<void> {
        auto first = step(first_fails);
        // VELMORA_TRY takes a named Result here and a temporary on the next lines; on an error it
        // returns that error from `run`, moving it from a Result<int> into the Result<void>
        // return.
        VELMORA_TRY(first);
        VELMORA_TRY(step(second_fails));
        VELMORA_TRY(step(false));
        return {};
    };
    EXPECT_TRUE(run(false, false).ok());
    EXPECT_EQ(steps, 3);
    steps = 0;
    // Trace: step 1 succeeds, step 2 fails and its error is returned, and step 3 never runs, so
    // `steps` stays at 2.
    const auto failed = run(false, true);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().display(), "custom error step 2");
    EXPECT_EQ(steps, 2);
}

TEST(Panic, ReportsThroughTheHookThenThrows) {
    std::vector<PanicInfo> seen;
    PanicHook previous = take_panic_hook();
    set_panic_hook([&](const PanicInfo& info) { seen.push_back(info); });
    EXPECT_THROW(
        {
            try {
                // The message becomes both Panic::what() and the message the hook receives.
                panic("create the cache path failed");
            } catch (const Panic& p) {
                EXPECT_STREQ(p.what(), "create the cache path failed");
                // Rethrown so that EXPECT_THROW sees the Panic after its text has been checked.
                throw;
            }
        },
        Panic);
    // Restored before the ASSERT below, for the same reason as in the loop above.
    set_panic_hook(std::move(previous));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, "create the cache path failed");
    // The exact line is not recorded here, so only a real, non-zero line is required.
    EXPECT_GT(seen[0].location.line, 0u);
    EXPECT_NE(std::string(seen[0].location.file).find("error_test.cpp"), std::string::npos);
}

}  // namespace
}  // namespace velmora
