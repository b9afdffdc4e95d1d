/*
 * Tests starting the game as a child process. spawn_game_process returns a GameWatch whose next()
 * yields ProcessMessage values: output lines, read failures and finally the exit status. play_game
 * logs that stream and sends a window event when the game ends. Most tests spawn through spawn()
 * and collect through drain(), which turns each message into a short text such as "out:one" so
 * whole streams compare at once. Because the logger is process-wide, a test compares only the log
 * lines written after a mark it takes at its start. Children are real: /bin/sh scripts for exact
 * byte patterns, and a copied test game driven by a settings file next to it.
 */
#include "process/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <sstream>

#include "base/logger.hpp"
#include "commands/play_game.hpp"
#include "foundation/panic.hpp"
#include "profile/game.hpp"
#include "recording_window.hpp"
#include "testing/files.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::Event;
using testing::read_file;
using testing::RecordingWindow;
using testing::write_file;

// The log is process-wide and installed once; each test reads what was added since it began.
class LogFile {
public:
    // The function-local static is built on first use only, so init_logger runs once for the whole
    // test program, and C++ guarantees that initialisation happens only once even across threads.
    static LogFile& instance() {
        static LogFile log;
        return log;
    }
    // The log's size in bytes, used as the mark a test reads from later.
    std::size_t size() const { return read_file(path()).size(); }
    // The messages of the lines written after `mark`, without the "[time level file:line] "
    // prefix.
    std::vector<std::string> messages_since(std::size_t mark) const {
        // Reads from byte offset `mark` onward; this relies on the log only growing during the
        // run.
        std::istringstream lines(read_file(path()).substr(mark));
        std::vector<std::string> messages;
        for (std::string line; std::getline(lines, line);) {
            // Everything up to and including the first "] " is dropped. For "[t DEBUG f:1] hi"
            // that leaves "hi".
            messages.push_back(line.substr(line.find("] ") + 2));
        }
        return messages;
    }

private:
    // Logs at Debug level into a file inside this object's own TempDir.
    LogFile() { log::init_logger(dir_.path(), "launcher.log", log::Level::Debug, false); }
    fs::path path() const { return dir_ / "launcher.log"; }

    // Lives as long as the static instance, so the log folder stays until the program ends.
    testing::TempDir dir_;
};

// The stand-in game copied to `folder` as "Velmora.exe", with its settings beside it.
fs::path install_standin(const fs::path& folder, std::string_view settings) {
    fs::create_directories(folder);
    fs::path exe = folder / "Velmora.exe";
    // overwrite_existing lets the game be installed again into a folder that already holds it.
    fs::copy_file(VELMORA_STANDIN_GAME, exe, fs::copy_options::overwrite_existing);
    write_file(folder / "standin.txt", settings);
    return exe;
}

// A message as a short text, so whole streams compare at once.
std::string describe(const ProcessMessage& message) {
    // ProcessMessage holds one of three types. Anything that is not output or a failure is taken
    // to be ProcessExit, and std::get throws if it is not.
    if (const auto* output = std::get_if<ProcessOutput>(&message)) {
        return "out:" + output->line;
    }
    if (const auto* failure = std::get_if<ProcessFailure>(&message)) {
        return "fail:" + failure->text;
    }
    return "exit:" + exit_status_text(std::get<ProcessExit>(message).status);
}

// Takes every message until the stream ends. A watcher that stalls (for example on a full
// pipe) gets its game killed after a generous grace time, which ends the stream and the test.
std::vector<std::string> drain(GameWatch& watch) {
    // The messages are read on their own thread so this thread can give up waiting after a time
    // limit.
    auto all = std::async(std::launch::async, [&watch] {
        std::vector<std::string> messages;
        while (const auto message = watch.next()) {
            messages.push_back(describe(*message));
        }
        return messages;
    });
    if (all.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        ::kill(static_cast<pid_t>(watch.pid()), SIGKILL);
        ADD_FAILURE() << "the watch did not end while the game ran";
    }
    // After the kill, get() still waits for the reading thread, which ends once the stream closes.
    return all.get();
}

// Turns a failed spawn into an exception, which gtest records as a failure of the running test.
GameWatch spawn(const LaunchCommand& command) {
    auto watch = spawn_game_process(command);
    if (!watch) {
        throw std::runtime_error("spawn failed: " + watch.error().message());
    }
    return std::move(watch).value();
}

LaunchCommand shell(const std::string& script, std::vector<std::string> more_args = {}) {
    // The fields are program, working folder, arguments and extra variables. Extra arguments after
    // the script become the script's $0, $1 and so on under sh -c.
    LaunchCommand command{"/bin/sh", fs::temp_directory_path(), {"-c", script}, {}};
    command.args.insert(command.args.end(), more_args.begin(), more_args.end());
    return command;
}

bool running(pid_t pid) {
    const std::string stat = read_file(fs::path("/proc") / std::to_string(pid) / "stat");
    // The state letter follows the last ')' and a space in /proc/<pid>/stat. rfind is used because
    // the command name in the parentheses may itself contain ')'. "42 (sleep) S ..." gives "S" and
    // counts as running; "Z" means a zombie; an empty read means the process is gone.
    return !stat.empty() && stat.substr(stat.rfind(')') + 2, 1) != "Z";
}

// A launcher whose install path file names a fresh install base.
class PlayGame : public ::testing::Test {
protected:
    void SetUp() override {
        // The launcher looks for elauncher/.install_path.txt under XDG_CONFIG_HOME, and that file
        // names root_/base as the install base.
        env_.set("XDG_CONFIG_HOME", (root_ / "roaming").string());
        fs::create_directories(root_ / "base");
        write_file(root_ / "roaming" / "elauncher" / ".install_path.txt",
                   (root_ / "base").string());
        app_.profile = {"Velmora", "5028", "http://127.0.0.1:1", {}, std::nullopt, {}};
        // The mark is taken last, so lines logged by earlier tests or by this setup are not
        // compared.
        mark_ = LogFile::instance().size();
    }

    fs::path game_dir() const { return root_ / "base" / "GameClient" / "Velmora"; }
    // The three lines each launch logs first: the program path, the working folder and the added
    // variables.
    std::vector<std::string> launch_lines() const {
        return {"Launching " + (game_dir() / "Velmora.exe").string(),
                "CWD: \"" + game_dir().string() + "\"",
                R"(ENV: {"-LAUNCHER": "true", "VELMORA_LOG": "debug"})"};
    }
    std::vector<std::string> logged() const { return LogFile::instance().messages_since(mark_); }

    testing::TempDir root_;
    testing::ScopedEnv env_;
    App app_;
    RecordingWindow window_;
    std::size_t mark_ = 0;
};

// `settings` is written beside the game; `exit_text` is the exit line the launcher should log.
struct PlayCase {
    std::string settings;
    std::string exit_text;
};

class PlayGameExits : public PlayGame, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlayGameExits, LogsTheLaunchEachLineAndTheExitThenEmitsCloseGame) {
    install_standin(game_dir(), GetParam().settings);
    play_game(app_, window_);

    std::vector<std::string> expected = launch_lines();
    expected.push_back("the playing process message: started in " + game_dir().string() +
                       " with -LAUNCHER");
    // The game prints its variables, its argument and its exit code. The number is the text after
    // the last space of exit_text, so "exit code: 3" gives "3".
    expected.push_back("the playing process message: VELMORA_LOG=debug -LAUNCHER=true exit " +
                       GetParam().exit_text.substr(GetParam().exit_text.rfind(' ') + 1));
    expected.push_back("the launcher playing exit code: " + GetParam().exit_text);
    EXPECT_EQ(logged(), expected);
    EXPECT_EQ(window_.events, (std::vector<Event>{{"closeGame", "closeGame"}}));
}

// Empty settings make the game exit with 0; "exit_code=3" makes it exit with 3.
INSTANTIATE_TEST_SUITE_P(Codes, PlayGameExits,
                         ::testing::Values(PlayCase{"", "exit code: 0"},
                                           PlayCase{"exit_code=3\n", "exit code: 3"}));

TEST_F(PlayGame, MissingGameLogsOneErrorAndSendsNoEvent) {
    play_game(app_, window_);

    std::vector<std::string> expected = launch_lines();
    // A launch that fails logs a single error line with the system's message and sends no
    // closeGame.
    expected.push_back("the playing process Error message: No such file or directory (os error 2)");
    EXPECT_EQ(logged(), expected);
    EXPECT_TRUE(window_.events.empty());
    // The game folder is created before the launch and left empty.
    EXPECT_TRUE(fs::is_directory(game_dir()));
    EXPECT_TRUE(fs::is_empty(game_dir()));
}

TEST(ExitText, HighBitCodesReadInHexadecimal) {
    // Codes up to 2147483647 print in decimal. From 2147483648 (bit 31 set) they print in
    // hexadecimal, so 2147483648 becomes 0x80000000. exit_status_text takes {code, signal} and
    // gives the same text when the signal is 0.
    const std::pair<std::uint32_t, std::string> cases[] = {
        {0, "exit code: 0"},
        {3, "exit code: 3"},
        {2147483647, "exit code: 2147483647"},
        {2147483648, "exit code: 0x80000000"},
        {3221225477, "exit code: 0xc0000005"},
        {4294967295, "exit code: 0xffffffff"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(exit_code_text(code), text);
        EXPECT_EQ(exit_status_text({code, 0}), text);
    }
    // A nonzero signal is reported by number and name instead of the code.
    EXPECT_EQ(exit_status_text({0, SIGKILL}), "signal: 9 (SIGKILL)");
    EXPECT_EQ(exit_status_text({0, SIGSEGV}), "signal: 11 (SIGSEGV)");
}

struct LineCase {
    std::string name;
    std::string script;
    std::vector<std::string> messages;
};

class WatchLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(WatchLines, CutsOutputIntoLinesThenEndsWithTheExit) {
    GameWatch watch = spawn(shell(GetParam().script));
    EXPECT_EQ(drain(watch), GetParam().messages);
}

// The rows show that "\r\n" and "\n" both end a line, and a "\r" inside a line is kept. A last
// line without an end is still sent. Standard error arrives as ordinary output. An invalid UTF-8
// line becomes one failure and reading continues. Bytes split across writes join into one line. A
// 20000-byte line beyond the read buffer stays whole.
INSTANTIATE_TEST_SUITE_P(
    Streams, WatchLines,
    ::testing::Values(
        LineCase{
            "CrLfAndLf", R"(printf 'one\r\ntwo\n')", {"out:one", "out:two", "exit:exit code: 0"}},
        LineCase{"LastLineWithoutEnd",
                 R"(printf 'one\nlast'; exit 3)",
                 {"out:one", "out:last", "exit:exit code: 3"}},
        LineCase{"EmptyLinesKept", R"(printf '\n\r\n')", {"out:", "out:", "exit:exit code: 0"}},
        LineCase{
            "InnerCarriageReturnKept", R"(printf 'a\rb\n')", {"out:a\rb", "exit:exit code: 0"}},
        LineCase{"NoOutput", "exit 0", {"exit:exit code: 0"}},
        LineCase{"StandardError", R"(printf 'err\r\n' >&2)", {"out:err", "exit:exit code: 0"}},
        LineCase{"InvalidUtf8LineIsAFailureAndReadingGoesOn",
                 R"(printf '\377\nok\n')",
                 {"fail:stream did not contain valid UTF-8", "out:ok", "exit:exit code: 0"}},
        LineCase{"LineSplitAcrossWrites",
                 R"(printf 'ab'; sleep 0.2; printf 'cd\n')",
                 {"out:abcd", "exit:exit code: 0"}},
        LineCase{"LineLongerThanTheReadBuffer",
                 R"(head -c 20000 /dev/zero | tr '\0' x; echo)",
                 {"out:" + std::string(20000, 'x'), "exit:exit code: 0"}}),
    [](const auto& info) { return info.param.name; });

std::vector<std::string> describe_all(const std::deque<ProcessMessage>& messages) {
    std::vector<std::string> texts;
    texts.reserve(messages.size());
    for (const auto& message : messages) {
        texts.push_back(describe(message));
    }
    return texts;
}

// The non-blocking pipe makes a read of an empty pipe fail at once instead of waiting.
TEST(PipeReader, AFailedReadIsReportedAndReadingGoesOn) {
    int fds[2];
    // A read of the empty pipe fails ("Resource temporarily unavailable") without blocking.
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    PipeLineReader reader{platform::PipeEnd(fds[0])};
    std::deque<ProcessMessage> out;
    ASSERT_EQ(::write(fds[1], "ab", 2), 2);
    // The first read buffers "ab" without a line end; the second finds the pipe empty and reports
    // the failure, keeping the partial "ab".
    reader.read_once(out);
    reader.read_once(out);
    ASSERT_EQ(::write(fds[1], "cd\nnext\n", 8), 8);
    ::close(fds[1]);
    // Closing the write end lets the reader see end of file and close. The bound of 10 reads keeps
    // a reader that never closes from hanging the test.
    for (int reads = 0; reader.open() && reads < 10; ++reads) {
        reader.read_once(out);
    }
    EXPECT_FALSE(reader.open());
    EXPECT_EQ(describe_all(out),
              (std::vector<std::string>{"fail:Resource temporarily unavailable (os error 11)",
                                        "out:abcd", "out:next"}));
}

// A pipe whose every read fails (here a folder's descriptor in its place) is given up after a
// few reported failures: the other pipe's lines and the exit still come, and the stream ends.
TEST(Watch, APipeThatNeverReadsDoesNotHoldTheWatch) {
    testing::TempDir dir;
    // A folder's descriptor stands where the output pipe would be: every read of it fails with
    // EISDIR.
    const int failing = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(failing, 0);
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    ASSERT_EQ(::write(err[1], "one\ntwo\n", 8), 8);
    ::close(err[1]);
    // The exit result is ready from the start, so only the two pipes decide when the stream ends.
    std::promise<Result<ExitStatus, std::string>> exit;
    exit.set_value(ExitStatus{0, 0});
    // The pid is 0 because no real child exists; the arguments are output pipe, error pipe and the
    // exit result.
    GameWatch watch(0, platform::PipeEnd(failing), platform::PipeEnd(err[0]), exit.get_future());

    std::vector<std::string> messages;
    // Capped at 100 messages so a watch that never gives up the failing pipe ends the loop instead
    // of the test.
    for (int taken = 0; taken < 100; ++taken) {
        const auto message = watch.next();
        if (!message) {
            break;
        }
        messages.push_back(describe(*message));
    }
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "exit:exit code: 0");
    const auto failures = std::count(messages.begin(), messages.end(),
                                     std::string("fail:Is a directory (os error 21)"));
    EXPECT_GE(failures, 2);
    // Besides the failures, exactly three messages come: "out:one", "out:two" and the exit.
    EXPECT_EQ(messages.size(), static_cast<std::size_t>(failures) + 3);
    const auto one = std::find(messages.begin(), messages.end(), "out:one");
    ASSERT_NE(one, messages.end());
    EXPECT_NE(std::find(one, messages.end(), "out:two"), messages.end());
}

TEST(Watch, ReadsBothPipesWhileTheGameRuns) {
    testing::TempDir dir;
    // Far more than a pipe holds: a watcher reading one pipe to its end first would stall.
    const fs::path exe = install_standin(dir.path(), "stderr_lines=50000\n");
    GameWatch watch = spawn({exe, dir.path(), {"-LAUNCHER"}, {}});

    const std::vector<std::string> messages = drain(watch);
    ASSERT_EQ(messages.size(), 50003u);
    std::size_t next_noise = 0;
    for (const std::string& message : messages) {
        // Lines from one pipe keep their order: each "noise N" must follow "noise N-1".
        if (message.rfind("out:noise ", 0) == 0) {
            EXPECT_EQ(message, "out:noise " + std::to_string(next_noise++));
        }
    }
    EXPECT_EQ(next_noise, 50000u);
    // The two pipes are read as data arrives, so the stdout line may come anywhere among them.
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "out:started in " + dir.path().string() + " with -LAUNCHER"),
              messages.end());
    EXPECT_EQ(messages.back(), "exit:exit code: 0");
}

TEST(Watch, AGameKilledBySignalEndsWithItsSignal) {
    testing::TempDir dir;
    const fs::path exe = install_standin(dir.path(), "sleep_ms=60000\n");
    GameWatch watch = spawn({exe, dir.path(), {}, {}});
    // The kill is sent right after the start; the stream must end with the signal, not with an
    // exit code.
    ASSERT_EQ(::kill(watch.pid(), SIGKILL), 0);
    EXPECT_EQ(drain(watch).back(), "exit:signal: 9 (SIGKILL)");
}

TEST(Watch, StartsWithItsArgumentsFolderAndVariablesOverTheInheritedOnes) {
    testing::TempDir dir;
    testing::ScopedEnv env;
    env.set("VELMORA_TEST_KEPT", "kept");
    env.set("VELMORA_TEST_REPLACED", "old");
    LaunchCommand command =
        shell(R"(pwd; printf '%s\n' "$0" "$1" "$VELMORA_TEST_KEPT" "$VELMORA_TEST_REPLACED";)"
              // The shell's own environment as received: it hides names like "-LAUNCHER" from env.
              R"(tr '\0' '\n' </proc/$$/environ |)"
              R"(grep -c -e '^VELMORA_TEST_REPLACED=' -e '^-LAUNCHER=true$')",
              {"zero", "-LAUNCHER"});
    command.working_dir = dir.path();
    // The listed variables go on top of the inherited ones: VELMORA_TEST_KEPT stays,
    // VELMORA_TEST_REPLACED becomes "new", and "-LAUNCHER", which is not a valid shell name, still
    // reaches the child.
    command.env = {{"VELMORA_TEST_REPLACED", "new"}, {"-LAUNCHER", "true"}};

    GameWatch watch = spawn(command);
    // Expected: the working folder, "zero" and "-LAUNCHER" as $0 and $1, the two variables, then a
    // count of 2, meaning VELMORA_TEST_REPLACED appears only once in the environment and
    // -LAUNCHER=true is present.
    EXPECT_EQ(drain(watch),
              (std::vector<std::string>{"out:" + dir.path().string(), "out:zero", "out:-LAUNCHER",
                                        "out:kept", "out:new", "out:2", "exit:exit code: 0"}));
}

TEST(Watch, PassesOnStandardInputButNoOtherDescriptor) {
    const int leaked = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(leaked, 0);
    // The child's descriptor 0 must point to the same thing as the test's own standard input.
    const std::string own_stdin = fs::read_symlink("/proc/self/fd/0").string();
    GameWatch watch = spawn(shell("test -e /proc/$$/fd/" + std::to_string(leaked) +
                                  " && echo inherited || echo closed; readlink /proc/$$/fd/0"));
    EXPECT_EQ(drain(watch),
              (std::vector<std::string>{"out:closed", "out:" + own_stdin, "exit:exit code: 0"}));
    ::close(leaked);
}

TEST(Watch, StartFailuresGiveTheSystemError) {
    testing::TempDir dir;
    write_file(dir / "plain.txt", "not a program");
    fs::permissions(dir / "plain.txt", fs::perms::owner_read | fs::perms::owner_write);
    // The cases are a missing program, a file without execute permission, and a working folder
    // that does not exist. Each fails in spawn_game_process itself instead of producing an exit
    // message.
    const std::pair<LaunchCommand, std::string> cases[] = {
        {{dir / "Velmora.exe", dir.path(), {}, {}}, "No such file or directory (os error 2)"},
        {{dir / "plain.txt", dir.path(), {}, {}}, "Permission denied (os error 13)"},
        {{"/bin/true", dir / "gone", {}, {}}, "No such file or directory (os error 2)"},
    };
    for (const auto& [command, text] : cases) {
        const auto watch = spawn_game_process(command);
        ASSERT_FALSE(watch) << command.program;
        // ComponentError::from_os renders the system error as its message followed by "(os error
        // N)".
        EXPECT_EQ(ComponentError::from_os(watch.error()).display, text);
    }
}

TEST(Watch, TheGameOutlivesTheProcessThatStartedIt) {
    testing::TempDir dir;
    const fs::path exe = install_standin(dir.path(), "sleep_ms=60000\n");
    int report[2];
    ASSERT_EQ(::pipe(report), 0);

    // A launcher stand-in: starts the game, drops its watch, ends without any clean-up.
    const pid_t launcher = ::fork();
    ASSERT_GE(launcher, 0);
    if (launcher == 0) {
        pid_t game = -1;
        if (auto watch = spawn_game_process({exe, dir.path(), {"-LAUNCHER"}, {}})) {
            game = static_cast<pid_t>(watch->pid());
        }
        ::write(report[1], &game, sizeof game);
        // _Exit ends the forked copy without running the atexit handlers and static destructors
        // copied from the test process, such as the shared log's.
        std::_Exit(0);
    }
    ::close(report[1]);
    pid_t game = -1;
    ASSERT_EQ(::read(report[0], &game, sizeof game), static_cast<ssize_t>(sizeof game));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(launcher, &status, 0), launcher);
    ASSERT_GT(game, 0);

    // The game is still running after its launcher has ended and been reaped.
    EXPECT_TRUE(running(game));
    EXPECT_EQ(::getsid(game), game);  // a session of its own: no terminal signal of ours
    // Its process group also differs from the test's, so signals sent to the test's group do not
    // reach it.
    EXPECT_NE(::getpgid(game), ::getpgrp());
    ::kill(game, SIGKILL);
}

}  // namespace
}  // namespace velmora
