/*
 * Tests the launcher's logger in three stages: the line format with a fixed local time, the calls
 * before any logger is installed, and an installed logger. Installation happens only once per
 * process, so every InstalledLogger test runs its body inside `in_child`, a gtest death test. The
 * child sends stdout and stderr to files in the fixture's temporary folder and ends with
 * `_Exit(0)`. The parent then reads the log file and those two files and matches each one as a
 * whole against regex patterns built by the helpers. Tests that loop over cases remove the log
 * folder after each case, so every child starts without an old log.
 */
#include "base/logger.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/panic.hpp"
#include "testing/files.hpp"
#include "testing/temp_dir.hpp"

namespace velmora::log {
namespace {

namespace fs = std::filesystem;
using velmora::testing::read_file;
using velmora::testing::write_file;

// Timestamp with millisecond precision, e.g. `2024-09-14 16:21:50.123`.
const std::string kTime = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})";

// Plain concatenation; `times` of zero or less yields an empty string. `repeat("line\n", 3)` is 15
// bytes holding three lines.
std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// `getline` drops each '\n', keeps a final unterminated line and adds no empty element after a
// trailing newline, so a log whose lines all end in '\n' gives one element per line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A pattern for one whole log line of this test file, `message` given as a regex.
std::string line_of_this_file(std::string_view level, const std::string& message) {
    // The location is this file as the VLOG macros record it, with any line number; the trailing
    // newline is required because `matches` checks the whole text.
    return "\\[" + kTime + " " + std::string(level) + R"( tests/logger_test\.cpp:\d+\] )" +
           message + "\n";
}

// `regex_match` succeeds only when the pattern covers the entire text, not a substring; the
// pattern is compiled on every call.
bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// 2024-09-14 16:21:50 local time plus `millis`.
std::chrono::system_clock::time_point local_time_point(int millis) {
    // `tm{}` zeroes every field; `tm_year` counts from 1900 and `tm_mon` from 0, so 8 is
    // September. `tm_isdst = -1` lets `mktime` choose daylight saving, so the wall clock reads
    // 16:21:50 in any time zone. A `millis` of 7 later shows as `.007`.
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 8;
    tm.tm_mday = 14;
    tm.tm_hour = 16;
    tm.tm_min = 21;
    tm.tm_sec = 50;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) +
           std::chrono::milliseconds(millis);
}

struct FormatCase {
    Record record;
    int millis;
    std::string expected;
};

// The cases cover each level's name and the zero padding of milliseconds (7 becomes `.007`, 0
// becomes `.000`). A null file prints as `unknown:0`. The message is written verbatim: braces,
// '\n' and '\r' stay, and a '\n' is still appended. The target, e.g. `Velmora::util`, never
// appears in the line.
TEST(LogLineFormat, RendersEachPieceInOrder) {
    const FormatCase cases[] = {
        {{Level::Debug, "Velmora", "src/main.cpp", 42, "started"},
         123,
         "[2024-09-14 16:21:50.123 DEBUG src/main.cpp:42] started\n"},
        {{Level::Error, "Velmora::util", "src/util/folders.cpp", 7, "boom"},
         7,
         "[2024-09-14 16:21:50.007 ERROR src/util/folders.cpp:7] boom\n"},
        {{Level::Warn, "Velmora", "a.cpp", 1, "w"},
         0,
         "[2024-09-14 16:21:50.000 WARN a.cpp:1] w\n"},
        {{Level::Info, "Velmora", "a.cpp", 1, "i"},
         999,
         "[2024-09-14 16:21:50.999 INFO a.cpp:1] i\n"},
        {{Level::Trace, "Velmora", "a.cpp", 1, "t"},
         1,
         "[2024-09-14 16:21:50.001 TRACE a.cpp:1] t\n"},
        {{Level::Debug, "Velmora", nullptr, 0, "no location"},
         5,
         "[2024-09-14 16:21:50.005 DEBUG unknown:0] no location\n"},
        {{Level::Debug, "Velmora", "b.cpp", 3, "two\nlines {} {:?}\r"},
         50,
         "[2024-09-14 16:21:50.050 DEBUG b.cpp:3] two\nlines {} {:?}\r\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        // This overload takes the time explicitly and appends the line to `out`.
        format_log_line(c.record, local_time_point(c.millis), out);
        EXPECT_EQ(out, c.expected);
    }
}

// Without a time point the current local clock is used, and the line goes after what the buffer
// already holds.
TEST(LogLineFormat, AppendsToTheBufferWithTheCurrentLocalTime) {
    std::string out = "kept";
    format_log_line({Level::Info, "Velmora", "src/x.cpp", 9, "now"}, out);
    ASSERT_TRUE(matches(out, "kept\\[" + kTime + R"( INFO src/x\.cpp:9\] now\n)")) << out;

    std::time_t now = std::time(nullptr);
    // The buffer has room for the ten characters of `%Y-%m-%d` and the terminator.
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    // The date starts after the five characters `kept[` and is ten characters long.
    EXPECT_EQ(out.substr(5, 10), today);
}

// This test runs in the test process itself, where no logger was ever installed because every
// install happens in a child. Every level therefore reports disabled and `write` drops the record.
// `fatal_error_hook` must still pass the same info to the previous hook exactly once.
TEST(LoggerBeforeInit, DropsRecordsAndStillChainsTheFatalReport) {
    EXPECT_FALSE(enabled(Level::Error));
    EXPECT_FALSE(enabled(Level::Debug));
    write({Level::Error, "Velmora", "a.cpp", 1, "dropped"});

    int previous_calls = 0;
    fatal_error_hook(PanicInfo{"early", {}, true}, [&](const PanicInfo& info) {
        ++previous_calls;
        EXPECT_EQ(info.message, "early");
    });
    EXPECT_EQ(previous_calls, 1);
}

// The logger is installed once per process, so every test that installs it runs its body in
// a fresh child process; standard output and error of the child go to files.
class InstalledLogger : public ::testing::Test {
protected:
    // Tests may replace `folder_` before calling `in_child` to point the logger somewhere else.
    void SetUp() override { folder_ = dir_ / "elauncher"; }

    // Ends the child without flushing stdio or running destructors: whatever is in the files
    // afterwards was written when it was logged.
    void in_child(const std::function<void()>& body) {
        // The parent expects exit code 0. A body that calls `_Exit(3)` to flag an unexpected
        // state, or that crashes, fails the test. The empty regex accepts any stderr output.
        const fs::path out = dir_ / "stdout.txt";
        const fs::path err = dir_ / "stderr.txt";
        EXPECT_EXIT(
            {
                std::freopen(out.c_str(), "w", stdout);
                std::freopen(err.c_str(), "w", stderr);
                std::setvbuf(stderr, nullptr, _IONBF, 0);  // unbuffered, as a terminal's
                body();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }

    // The log goes to `launcher.log` in `folder_` at Debug level.
    void init(bool terminal_only = false) {
        init_logger(folder_, "launcher.log", Level::Debug, terminal_only);
    }

    // These read the files only after the child has exited.
    std::string log_text() const { return read_file(folder_ / "launcher.log"); }
    std::string stdout_text() const { return read_file(dir_ / "stdout.txt"); }
    std::string stderr_text() const { return read_file(dir_ / "stderr.txt"); }

    velmora::testing::TempDir dir_;
    fs::path folder_;
};

// Asking for Trace gives the same result as asking for Debug: Debug and above are enabled and
// Trace never is. The child exits with 3 otherwise. The macros substitute their arguments, but a
// raw `write` keeps `{}` literally and prints a null file as `unknown:0`. The target
// `Velmora::profile` does not change the output.
TEST_F(InstalledLogger, WritesDebugAndAboveButNeverTrace) {
    for (const Level asked : {Level::Debug, Level::Trace}) {
        SCOPED_TRACE(static_cast<int>(asked));
        in_child([this, asked] {
            init_logger(folder_, "launcher.log", asked, false);
            if (!enabled(Level::Debug) || enabled(Level::Trace))
                std::_Exit(3);
            VLOG_TRACE("Velmora", "trace {}", 1);
            VLOG_DEBUG("Velmora", "debug {}", 2);
            VLOG_INFO("Velmora::profile", "info {}", 3);
            VLOG_WARN("Velmora", "warn {}", 4);
            VLOG_ERROR("Velmora", "error {}", 5);
            write({Level::Trace, "Velmora", "a.cpp", 1, "raw trace"});
            write({Level::Debug, "Velmora", nullptr, 0, "raw {} debug"});
        });
        const auto text = log_text();
        EXPECT_TRUE(matches(
            text, line_of_this_file("DEBUG", "debug 2") + line_of_this_file("INFO", "info 3") +
                      line_of_this_file("WARN", "warn 4") + line_of_this_file("ERROR", "error 5") +
                      "\\[" + kTime + R"( DEBUG unknown:0\] raw \{\} debug\n)"))
            << text;
        EXPECT_EQ(stdout_text(), "");
        // Removing the folder makes the second level start without the first run's log.
        fs::remove_all(folder_);
    }
}

TEST_F(InstalledLogger, FailedWritesAreNotReported) {
    fs::create_directories(folder_);
    // On Linux, writes to `/dev/full` fail with "no space", so every log write fails. The logger
    // must report nothing to either stream.
    fs::create_symlink("/dev/full", folder_ / "launcher.log");
    in_child([this] {
        init();
        VLOG_ERROR("Velmora", "lost");
    });
    EXPECT_EQ(stderr_text(), "");
    EXPECT_EQ(stdout_text(), "");
}

// The missing parents are created, and the second child's line is appended after the first one
// rather than replacing it.
TEST_F(InstalledLogger, CreatesTheFolderWithItsParentsAndAppendsToAnOldLog) {
    folder_ = dir_ / "Roaming" / "deep" / "elauncher";
    in_child([this] {
        init();
        VLOG_DEBUG("Velmora", "first run");
    });
    in_child([this] {
        init();
        VLOG_DEBUG("Velmora", "second run");
    });
    EXPECT_TRUE(matches(log_text(), line_of_this_file("DEBUG", "first run") +
                                        line_of_this_file("DEBUG", "second run")))
        << log_text();
}

struct SizeCase {
    const char* name;
    std::string old_log;
    bool kept;
};

// The limit counts lines, not bytes or breaks. An unterminated last line counts, so 10,000 breaks
// plus a tail make 10,001 lines and the log is deleted, while 9,999 breaks plus a tail make 10,000
// and the log is kept. Empty lines count. CRLF counts once per line. Multi-byte UTF-8 is read
// normally. Any invalid UTF-8 keeps the log whatever its length.
TEST_F(InstalledLogger, DeletesOnlyAReadableLogOfMoreThanTenThousandLines) {
    const SizeCase cases[] = {
        {"10,000 lines", repeat("line\n", 10'000), true},
        {"10,001 lines", repeat("line\n", 10'001), false},
        {"10,000 breaks and an unterminated last line", repeat("line\n", 10'000) + "tail", false},
        {"9,999 breaks and an unterminated last line", repeat("line\n", 9'999) + "tail", true},
        {"10,001 empty lines", repeat("\n", 10'001), false},
        {"10,000 CRLF lines", repeat("line\r\n", 10'000), true},
        {"10,001 lines of multi-byte text", repeat("é€😀\n", 10'001), false},
        {"empty", "", true},
        {"invalid byte", "\xFF\n" + repeat("line\n", 10'001), true},
        {"overlong form", repeat("line\n", 10'001) + "\xC0\xAF\n", true},
        {"overlong three-byte form", repeat("line\n", 10'001) + "\xE0\x80\xAF\n", true},
        {"surrogate", repeat("line\n", 10'001) + "\xED\xA0\x80\n", true},
        {"above U+10FFFF", repeat("line\n", 10'001) + "\xF4\x90\x80\x80\n", true},
        {"bad continuation byte", repeat("line\n", 10'001) + "\xE2\x82\x41\n", true},
        {"truncated sequence at the end", repeat("line\n", 10'001) + "\xE2\x82", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(folder_);
        write_file(folder_ / "launcher.log", c.old_log);
        in_child([this] {
            init();
            VLOG_DEBUG("Velmora", "first line of this run");
        });
        const auto text = log_text();
        const std::string kept_part = c.kept ? c.old_log : "";
        // A kept log must be a byte-exact prefix; a deleted one leaves `kept_part` empty, so only
        // the new line may remain.
        ASSERT_EQ(text.substr(0, kept_part.size()), kept_part);
        EXPECT_TRUE(matches(text.substr(kept_part.size()),
                            line_of_this_file("DEBUG", "first line of this run")));
        // Each case starts from a folder holding only its own old log.
        fs::remove_all(folder_);
    }
}

// An old log too long to keep, reached through a link: a link at the log goes as a link, a
// linked data folder keeps its file, and the log goes on in it.
TEST_F(InstalledLogger, TheSizeRuleDeletesNothingBehindALink) {
    const fs::path mine = dir_ / "Documents";
    const std::string old_log = repeat("line\n", 10'001);
    const struct {
        const char* name;
        fs::path link;    // what is a link to the player's folder or file
        fs::path target;  // what the link names
        bool appended;    // the run's lines go on after the old log
    } cases[] = {
        {"a linked data folder", folder_, mine, true},
        {"a linked log", folder_ / "launcher.log", mine / "launcher.log", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(mine / "launcher.log", old_log);
        // For the linked data folder the parent is the temporary folder itself; for the linked log
        // this creates `folder_`.
        fs::create_directories(c.link.parent_path());
        fs::create_symlink(c.target, c.link);
        in_child([this] {
            init();
            VLOG_DEBUG("Velmora", "first line of this run");
        });
        // The old log behind the link must survive in both cases. It grows only when the data
        // folder is the link, because then the logger writes into that file. When the log file is
        // the link, a fresh file replaces the link and `mine` is left unchanged.
        const std::string mine_now = read_file(mine / "launcher.log");
        EXPECT_EQ(mine_now.substr(0, old_log.size()), old_log);
        EXPECT_EQ(mine_now.size() > old_log.size(), c.appended);
        EXPECT_TRUE(matches(log_text().substr(c.appended ? old_log.size() : 0),
                            line_of_this_file("DEBUG", "first line of this run")));
        // `remove_all` deletes a symlink itself without following it, so `mine` is removed
        // explicitly.
        fs::remove_all(folder_);
        fs::remove_all(mine);
    }
}

// In terminal-only mode the line goes to stdout and no log file is created.
TEST_F(InstalledLogger, TerminalOnlyWritesStandardOutput) {
    in_child([this] {
        init(true);
        VLOG_DEBUG("Velmora", "to the terminal");
    });
    EXPECT_TRUE(matches(stdout_text(), line_of_this_file("DEBUG", "to the terminal")))
        << stdout_text();
    EXPECT_FALSE(fs::exists(folder_ / "launcher.log"));
}

// A folder in place of the file makes the open fail. The reason, marked `--->` and naming the path
// and the OS error, goes to stdout, and later lines go there too.
TEST_F(InstalledLogger, FallsBackToStandardOutputWhenTheFileCannotBeOpened) {
    fs::create_directories(folder_ / "launcher.log");  // a folder where the file should be
    in_child([this] {
        init();
        ::write(STDOUT_FILENO, "unbuffered\n",
                11);  // lands after the reason only if it was flushed
        VLOG_DEBUG("Velmora", "still logged");
    });
    EXPECT_TRUE(matches(stdout_text(),
                        "--->[^\n]*launcher\\.log[^\n]*Is a directory\n"
                        "unbuffered\n" +
                            line_of_this_file("DEBUG", "still logged")))
        << stdout_text();
}

struct FallbackCase {
    const char* variable;  // VELMORA_LOG, or null for unset
    bool debug_shown;
};

// A regular file where a parent folder should be makes folder creation fail with "Not a
// directory", error 20 on Linux. The failure is logged at ERROR on stderr. `VELMORA_LOG` then sets
// the fallback level: unset and `WARN` hide the debug line, `debug` shows it.
TEST_F(InstalledLogger, FallsBackToStandardErrorWhenTheFolderCannotBeCreated) {
    write_file(dir_ / "not-a-folder", "");
    folder_ = dir_ / "not-a-folder" / "elauncher";
    const FallbackCase cases[] = {{nullptr, false}, {"debug", true}, {"WARN", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : "unset");
        in_child([this, &c] {
            if (c.variable) {
                // Set inside the child, so the parent's environment is untouched.
                setenv("VELMORA_LOG", c.variable, 1);
            } else {
                unsetenv("VELMORA_LOG");
            }
            init();
            VLOG_DEBUG("Velmora", "debug on the terminal");
        });
        const std::string failure =
            "\\[" + kTime +
            R"( ERROR src/logger\.cpp:\d+\] Failed to create log file!\. Falling back to )"
            R"(terminal logging only\. Not a directory \(os error 20\)\n)";
        const std::string debug =
            c.debug_shown ? line_of_this_file("DEBUG", "debug on the terminal") : "";
        EXPECT_TRUE(matches(stderr_text(), failure + debug)) << stderr_text();
        EXPECT_EQ(stdout_text(), "");
    }
}

// The test writes 8 × 500 = 4,000 lines of about 330 bytes from concurrent threads. The line count
// catches lines that were lost or merged, and the whole-line regex catches lines that were torn or
// interleaved.
TEST_F(InstalledLogger, LinesOfManyThreadsStayWhole) {
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 500;
    const std::string payload(300, 'x');
    in_child([&] {
        init();
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &payload] {
                for (int i = 0; i < kLinesEach; ++i) {
                    VLOG_DEBUG("Velmora", "thread {} line {} {}", t, i, payload);
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
    });
    const auto lines = split_lines(log_text());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesEach));
    const std::regex whole("\\[" + kTime +
                           R"( DEBUG tests/logger_test\.cpp:\d+\] thread \d line )"
                           R"(\d+ x{300})");
    for (const auto& line : lines) {
        ASSERT_TRUE(std::regex_match(line, whole)) << line;
    }
}

// A second install must throw `Panic`; reaching `_Exit(3)` would mean it returned normally. The
// first logger keeps writing to its file, the second folder is never created, and the reason
// appears on stderr.
TEST_F(InstalledLogger, ASecondInstallIsAFatalStopThatKeepsTheFirst) {
    in_child([this] {
        init();
        try {
            init_logger(dir_ / "other", "other.log", Level::Debug, false);
            std::_Exit(3);
        } catch (const Panic&) {
        }
        VLOG_DEBUG("Velmora", "first logger still works");
    });
    EXPECT_TRUE(matches(log_text(), line_of_this_file("DEBUG", "first logger still works")))
        << log_text();
    EXPECT_FALSE(fs::exists(dir_ / "other"));
    EXPECT_NE(stderr_text().find("The logger is already installed"), std::string::npos)
        << stderr_text();
}

struct ReportCase {
    const char* message;  // null for a payload that is not text
    SourceLocation location;
    bool can_unwind;
    std::string logged;  // regex of the whole log message
};

// The report is logged at ERROR as `Launcher panic: `, a newline and a space, then the message and
// a debug-style dump of the info. A missing message becomes `Payload is not a string` and `None`.
// In the file name each backslash is doubled and the quote is escaped, so `C:\src` prints as
// `C:\\src`.
TEST_F(InstalledLogger, FatalReportLogsTheFailureThenCallsThePreviousHook) {
    const ReportCase cases[] = {
        {"create the cache path failed",
         {"src/util/folders.cpp", 12, 5},
         true,
         R"(create the cache path failed: PanicInfo \{ payload: Any \{ \.\. \}, message: )"
         R"(Some\(create the cache path failed\), location: Location \{ file: )"
         R"("src/util/folders\.cpp", line: 12, col: 5 \}, can_unwind: true \})"},
        {nullptr,
         {"src/main.cpp", 3, 1},
         false,
         R"(Payload is not a string: PanicInfo \{ payload: Any \{ \.\. \}, message: None, )"
         R"(location: Location \{ file: "src/main\.cpp", line: 3, col: 1 \}, can_unwind: )"
         R"(false \})"},
        {"x",
         {R"(C:\src\a"b.cpp)", 1, 2},
         true,
         R"(x: PanicInfo \{ payload: Any \{ \.\. \}, message: Some\(x\), location: Location )"
         R"(\{ file: "C:\\\\src\\\\a\\"b\.cpp", line: 1, col: 2 \}, can_unwind: true \})"},
    };
    for (const auto& c : cases) {
        // The message stays empty for the case that models a payload without text.
        PanicInfo info{std::nullopt, c.location, c.can_unwind};
        if (c.message != nullptr) {
            info.message = c.message;
        }
        in_child([this, &info] {
            init();
            fatal_error_hook(info, [this](const PanicInfo& passed) {
                // Same failure, and the report is already in the file.
                std::printf("previous got line %u after: %s", passed.location.line,
                            log_text().c_str());
                // Needed because the child ends with `_Exit`, which does not flush stdio.
                std::fflush(stdout);
            });
        });
        const std::string line = "\\[" + kTime + R"( ERROR src/logger\.cpp:\d+\] )" +
                                 R"(Launcher panic: \n )" + c.logged + "\n";
        EXPECT_TRUE(matches(log_text(), line)) << log_text();
        EXPECT_TRUE(matches(stdout_text(), "previous got line " + std::to_string(c.location.line) +
                                               " after: " + line))
            << stdout_text();
        fs::remove_all(folder_);
    }
}

// The report is installed as the panic hook, chained to the hook it replaces. A panic on another
// thread must log its message together with this file's location, and the replaced default hook
// must still write to stderr.
TEST_F(InstalledLogger, FatalStopsGoThroughTheInstalledReport) {
    in_child([this] {
        init();
        const PanicHook previous = take_panic_hook();
        set_panic_hook([previous](const PanicInfo& info) { fatal_error_hook(info, previous); });
        std::thread([] {
            try {
                panic("worker failed");
            } catch (const Panic&) {
            }
        }).join();
    });
    EXPECT_TRUE(matches(log_text(), "\\[" + kTime +
                                        R"( ERROR src/logger\.cpp:\d+\] Launcher panic: \n )"
                                        R"(worker failed: PanicInfo \{[^\n]*file: )"
                                        R"("tests/logger_test\.cpp"[^\n]*\}\n)"))
        << log_text();
    // The previous hook, the default report, still runs.
    EXPECT_NE(stderr_text().find("worker failed"), std::string::npos) << stderr_text();
}

}  // namespace
}  // namespace velmora::log
