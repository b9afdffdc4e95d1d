/*
 * Tests the launcher's command dispatcher from end to end. Each test builds a launcher whose
 * roaming folder holds an install path file naming a fresh base. It calls a command by name with
 * JSON arguments through invoke_handler, then checks the one answer (ok flag and JSON text), the
 * files left on disk and the events the window recorded. QueuedRunner holds the bodies of
 * asynchronous commands until run_all, so the call helper can answer synchronously. The version
 * and package suites start a local dev service once per suite and reset it before each test. A few
 * tests spawn real processes or cap file size to reach failure paths.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "build_settings.hpp"
#include "commands/dispatcher.hpp"
#include "file_size_limit.hpp"
#include "foundation/panic.hpp"
#include "platform/process_list.hpp"
#include "profile/state.hpp"
#include "recording_window.hpp"
#include "testing/devservice.hpp"
#include "testing/files.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"
#include "util/file_hash.hpp"

// Passed to posix_spawn so each spawned copy of sleep inherits the test's environment.
extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::RecordingWindow;
using testing::write_file;

// One reply from a command; ok stays false unless the reply callback sets it.
struct Answer {
    bool ok = false;
    std::string json;
};

// Keeps asynchronous commands until the test runs them, so answers can be checked in order.
class QueuedRunner : public TaskRunner {
public:
    // Only stores the task; nothing runs until run_all, so a test can inspect state between
    // dispatch and execution.
    void spawn(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    void run_all() {
        for (auto& task : tasks) {
            task();
        }
        // Cleared after running so a later run_all does not repeat tasks that already answered.
        tasks.clear();
    }
    std::vector<std::function<void()>> tasks;
};

// A launcher with a fresh roaming folder whose install path file names a fresh install base,
// as a started launcher leaves it (with its Caches folder).
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        // Pointing XDG_CONFIG_HOME into the temp root places the install path file the commands
        // read at path_file(), so no real user configuration is touched.
        env_.set("XDG_CONFIG_HOME", (root_ / "roaming").string());
        fs::create_directories(base() / "Caches");
        write_file(path_file(), base().string());
        // The name Velmora and channel 5028 are what the getters and game paths are checked
        // against; the version starts unset, so installed answers false until a test sets it, and
        // VersionCommands replaces the server.
        app_.profile = {"Velmora", "5028", "http://127.0.0.1:1", {}, std::nullopt, {}};
        // Swapped for a silent hook so panics reported from command bodies print nothing; TearDown
        // puts the saved hook back.
        previous_hook_ = take_panic_hook();
        set_panic_hook([](const PanicInfo&) {});
    }
    void TearDown() override { set_panic_hook(previous_hook_); }

    fs::path base() const { return root_ / "base"; }
    fs::path path_file() const { return root_ / "roaming" / "elauncher" / ".install_path.txt"; }

    // Dispatches, runs every queued task, and returns the single reply; for example
    // call("get_channel") gives {true, "\"5028\""}.
    Answer call(const std::string& command, const std::string& args_json = "{}") {
        Answer answer;
        int answers = 0;
        invoke_handler(app_, runner_,
                       {command, nlohmann::json::parse(args_json), window_,
                        [&](bool ok, const std::string& json) {
                            answer = {ok, json};
                            ++answers;
                        }});
        runner_.run_all();
        // A command that answers twice, or never, fails here with the command named.
        EXPECT_EQ(answers, 1) << command;
        return answer;
    }

    testing::TempDir root_;
    testing::ScopedEnv env_;
    PanicHook previous_hook_;
    App app_;
    QueuedRunner runner_;
    // Records emitted events and splash closes for the assertions.
    std::shared_ptr<RecordingWindow> window_ = std::make_shared<RecordingWindow>();
};

// Quoted, escaped JSON text of a string, the form that rejections and string answers take;
// json_string("a\"b") is "\"a\\\"b\"".
std::string json_string(const std::string& text) {
    return nlohmann::json(text).dump();
}

TEST_F(Commands, NamesMatchExactly) {
    // Each name differs from get_lang only by case, a trailing space, emptiness or truncation, and
    // none of them is matched.
    for (const std::string name : {"Get_lang", "get_lang ", "GET_LANG", "", "get"}) {
        const Answer answer = call(name);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json, json_string("command " + name + " not found"));
    }
    // Spelled out literally to show the name is echoed untrimmed, giving two spaces before "not
    // found".
    EXPECT_EQ(call("get_lang ").json, "\"command get_lang  not found\"");
}

// name becomes the gtest parameter name; rejection is the expected error text before JSON quoting.
struct ArgumentCase {
    std::string name;
    std::string command;
    std::string args;
    std::string rejection;
};

// Prints only the case name, which keeps failure messages short.
void PrintTo(const ArgumentCase& c, std::ostream* os) {
    *os << c.name;
}

class ArgumentFailures : public Commands, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentFailures, RejectWithTheFirstFailingArgument) {
    const Answer answer = call(GetParam().command, GetParam().args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json_string(GetParam().rejection));
}

const std::string kDownload = "start_download_package";
// Shared start of every rejection about the length argument of start_download_package.
const std::string kLengthPrefix = "invalid args `length` for command `start_download_package`: ";

// Arguments are checked in the command's own order, not the object's: UrlFirstOfManyMissing gives
// only a bad length yet is refused for url, and LengthTooLarge has a wrong-typed hash but is
// refused for length. 18446744073709551616 is 2^64, one past the u64 range, so the parser reads it
// as floating point and the message names that type.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, ArgumentFailures,
    ::testing::Values(
        ArgumentCase{"MissingContent", "write_config_path", "{}",
                     "invalid args `content` for command `write_config_path`: command "
                     "write_config_path missing required key content"},
        ArgumentCase{"ContentNotText", "write_config_path", R"({"content": 5})",
                     "invalid args `content` for command `write_config_path`: invalid type: "
                     "integer `5`, expected a string"},
        ArgumentCase{"UrlFirstOfManyMissing", kDownload, R"({"length": "12"})",
                     "invalid args `url` for command `start_download_package`: command "
                     "start_download_package missing required key url"},
        ArgumentCase{"LengthDigitsInAString", kDownload,
                     R"({"url": "u", "version": "v", "length": "12", "hash": "h"})",
                     kLengthPrefix + "invalid type: string \"12\", expected u64"},
        ArgumentCase{"LengthNull", kDownload,
                     R"({"url": "u", "version": "v", "length": null, "hash": "h"})",
                     kLengthPrefix + "invalid type: null, expected u64"},
        ArgumentCase{"LengthNegative", kDownload,
                     R"({"url": "u", "version": "v", "length": -1, "hash": "h"})",
                     kLengthPrefix + "invalid value: integer `-1`, expected u64"},
        ArgumentCase{"LengthFractional", kDownload,
                     R"({"url": "u", "version": "v", "length": 1.5, "hash": "h"})",
                     kLengthPrefix + "invalid type: floating point `1.5`, expected u64"},
        ArgumentCase{"LengthTooLarge", kDownload,
                     R"({"url": "u", "version": "v", "length": 18446744073709551616, "hash": 1})",
                     kLengthPrefix + "invalid type: floating point `1.8446744073709552e+19`, "
                                     "expected u64"},
        ArgumentCase{"HashMissing", kDownload, R"({"url": "u", "version": "v", "length": 12})",
                     "invalid args `hash` for command `start_download_package`: command "
                     "start_download_package missing required key hash"},
        ArgumentCase{"RemoteNotText", "decompress_install_package", R"({"remote": ["1.2.3"]})",
                     "invalid args `remote` for command `decompress_install_package`: invalid "
                     "type: sequence, expected a string"}),
    [](const auto& info) { return info.param.name; });

// The arguments of write_config_path naming `content`.
std::string content_args(const std::string& content, const std::string& more = "") {
    // content_args("x", ", \"k\": 1") yields {"content": "x", "k": 1}; more must begin with a
    // comma.
    return R"({"content": )" + json_string(content) + more + "}";
}

TEST_F(Commands, ExtraKeysAreIgnored) {
    const std::string chosen = (root_ / "chosen").string();
    // The unknown key "other" is passed alongside content and does not cause a rejection.
    const Answer answer = call("write_config_path", content_args(chosen, R"(, "other": [1, 2])"));
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");
    EXPECT_EQ(read_file(path_file()), chosen);
}

TEST_F(Commands, WriteConfigPathStoresTheTextUnchangedAndMakesTheFolder) {
    const fs::path chosen = root_ / "games" / "new base";
    // Surrounding spaces and a CRLF are stored byte for byte, yet the folder is made and answered
    // under the trimmed path, so the text is trimmed only when used as a path.
    const std::string content = "  " + chosen.string() + " \r\n";
    EXPECT_TRUE(call("write_config_path", content_args(content)).ok);
    EXPECT_EQ(read_file(path_file()), content);
    EXPECT_TRUE(fs::is_directory(chosen / "Caches"));
    EXPECT_EQ(call("get_launcher_install_path").json, json_string(chosen.string()));
}

// A path that cannot be the install base is refused with its cause; the stored path stays, and
// the commands after it go on using it.
TEST_F(Commands, WriteConfigPathRefusesAnUnusableFolder) {
    // A plain file where a folder is asked for, and a folder whose Caches entry is a file, so the
    // base can exist while its Caches folder cannot be made.
    write_file(root_ / "file", "x");
    write_file(root_ / "caches-file" / "Caches", "");
    const struct {
        std::string content;
        std::string refusal;
    } cases[] = {
        {"", "IO error: the install path is not an absolute path"},
        {"relative/base", "IO error: the install path is not an absolute path"},
        {(root_ / "file").string(), "IO error: the install path is not a folder"},
        {(root_ / std::string(5000, 'a')).string(),
         "IO error: the install path cannot be made a folder: File name too long (os error 36)"},
        {(root_ / "caches-file").string(),
         "IO error: the install path cannot hold its Caches folder: File exists (os error 17)"},
    };
    for (const auto& c : cases) {
        // Cut to 80 characters so the 5000-character case stays readable in failure output.
        SCOPED_TRACE(c.content.substr(0, 80));
        const Answer answer = call("write_config_path", content_args(c.content));
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json, json_string(c.refusal));
        // After each refusal the stored path is still the original base, and later commands keep
        // working against it.
        EXPECT_EQ(read_file(path_file()), base().string());
        EXPECT_EQ(call("get_launcher_install_path").json, json_string(base().string()));
        EXPECT_TRUE(call("installed").ok);
    }
    // The relative path is refused before anything is made relative to the working folder.
    EXPECT_FALSE(fs::exists("relative")) << "a relative path makes nothing in the working folder";
}

TEST_F(Commands, FolderGetters) {
    EXPECT_EQ(call("get_launcher_install_path").json, json_string(base().string()));
    EXPECT_EQ(call("get_game_install_directory").json,
              json_string((base() / "GameClient" / "Velmora").string()));
    // Asking for the game install directory also creates it, under the base, GameClient and the
    // profile name.
    EXPECT_TRUE(fs::is_directory(base() / "GameClient" / "Velmora"));
    EXPECT_EQ(call("get_channel").json, "\"5028\"");
}

TEST_F(Commands, PathThatIsNotUtf8IsRejected) {
    // A 0xff byte is not valid UTF-8, so the game path built from this name cannot be answered as
    // a string.
    app_.profile.name = "bad\xff";
    const Answer answer = call("get_game_install_directory");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, "\"path contains invalid UTF-8 characters\"");
}

TEST_F(Commands, InstalledNeedsVersionAndExecutable) {
    // Neither the executable alone nor the version alone is enough; installed turns true only with
    // both.
    EXPECT_EQ(call("installed").json, "false");
    write_file(base() / "GameClient" / "Velmora" / "Velmora.exe", "game");
    EXPECT_EQ(call("installed").json, "false");
    app_.profile.version = "1.2.0";
    EXPECT_EQ(call("installed").json, "true");
}

TEST_F(Commands, DownloadProgressIsAJsonStringOfTheSnapshot) {
    // With nothing known yet the snapshot reports progress 1.0 and zero sizes, sent as a JSON
    // string wrapping JSON text.
    EXPECT_EQ(call("get_download_progress").json,
              json_string(R"({"progress":1.0,"speed":"0 B/s","downloaded_size":"0 B",)"
                          R"("total_size":"0 B","remain_time":"0 seconds"})"));
    app_.tracker.set_length(3'072'000);
    app_.tracker.set_position(1'536'000);
    const auto snapshot = nlohmann::json::parse(
        nlohmann::json::parse(call("get_download_progress").json).get<std::string>());
    // 1,536,000 of 3,072,000 bytes is 0.5; sizes use 1000-byte units rounded to two places, so
    // 1.536 MB shows as 1.54 MB and 3.072 MB as 3.07 MB.
    EXPECT_EQ(snapshot["progress"], 0.5);
    EXPECT_EQ(snapshot["downloaded_size"], "1.54 MB");
    EXPECT_EQ(snapshot["total_size"], "3.07 MB");
}

struct LangCase {
    std::string name;
    // nullopt leaves the variable unset.
    std::optional<std::string> language, lc_all, lang;
    std::string expected;
};

void PrintTo(const LangCase& c, std::ostream* os) {
    *os << c.name;
}

class GetLang : public Commands, public ::testing::WithParamInterface<LangCase> {};

TEST_P(GetLang, FirstPreferredLanguageOrEnUs) {
    env_.set("LANGUAGE", GetParam().language);
    env_.set("LC_ALL", GetParam().lc_all);
    // Always unset so a value from the host running the tests cannot change the outcome.
    env_.set("LC_MESSAGES", std::nullopt);
    env_.set("LANG", GetParam().lang);
    EXPECT_EQ(call("get_lang").json,
              R"({"channel":"5028","lang":")" + GetParam().expected + R"("})");
}

// ja_JP.UTF-8 becomes ja-JP with the encoding dropped and the underscore made a hyphen; a LANGUAGE
// list wins over LANG=C and gives its first entry; C, or nothing set, falls back to en-US.
INSTANTIATE_TEST_SUITE_P(
    Locales, GetLang,
    ::testing::Values(LangCase{"LangJapanese", std::nullopt, std::nullopt, "ja_JP.UTF-8", "ja-JP"},
                      LangCase{"LanguageListFirst", "ko_KR:en_US", std::nullopt, "C", "ko-KR"},
                      LangCase{"CLocale", std::nullopt, "C", std::nullopt, "en-US"},
                      LangCase{"NothingSet", std::nullopt, std::nullopt, std::nullopt, "en-US"}),
    [](const auto& info) { return info.param.name; });

TEST_F(Commands, RemoveDownlodeRemovesTheWholeFolder) {
    write_file(base() / "Caches" / "Download" / "1.2.0.zip", "zip");
    write_file(base() / "Caches" / "Download" / "sub" / "chunk", "c");
    // The Download folder goes with its nested files and subfolder, while Caches itself stays.
    EXPECT_EQ(call("remove_downlode").json, "null");
    EXPECT_FALSE(fs::exists(base() / "Caches" / "Download"));
    EXPECT_TRUE(fs::is_directory(base() / "Caches"));
    // A second removal with nothing left still succeeds.
    EXPECT_EQ(call("remove_downlode").json, "null");  // nothing left to remove
}

TEST_F(Commands, FatalFolderFailureRejectsOnlyThatCall) {
    fs::remove_all(base() / "GameClient");
    // A file where the GameClient folder belongs makes creating the game folder fail.
    write_file(base() / "GameClient", "a file where the game folder belongs");
    const Answer answer = call("installed");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, "\"create profile path failed\"");
    // The next command still succeeds, so the failure is confined to the call that hit it.
    EXPECT_TRUE(call("get_channel").ok);
}

TEST_F(Commands, CloseSplashscreenRunsAsATask) {
    // Called directly rather than through call, which would run the queue at once and hide that
    // the body was deferred.
    invoke_handler(
        app_, runner_,
        {"close_splashscreen", nlohmann::json::object(), window_, [](bool, const std::string&) {}});
    // Before run_all the splash is untouched and exactly one task is queued.
    EXPECT_EQ(window_->splash_closed, 0);
    ASSERT_EQ(runner_.tasks.size(), 1u);
    runner_.run_all();
    EXPECT_EQ(window_->splash_closed, 1);
}

// A window whose requests end in exceptions that are not std::exception, as a failing shell's
// might.
class ThrowingWindow : public CallingWindow {
public:
    struct Gone {};
    void emit_event(std::string_view, std::string_view) override { throw Gone{}; }
    void close_splashscreen() override { throw 7; }
};

TEST_F(Commands, ABodyEndingInAnExceptionOfAnyKindIsAnsweredAndReported) {
    // Each command reaches the window: game_setup and the failing unpack of 9.9.9 through
    // emit_event, close_splashscreen directly.
    const std::pair<std::string, std::string> calls[] = {
        {"game_setup", "{}"},
        {"close_splashscreen", "{}"},
        {"decompress_install_package", R"({"remote": "9.9.9"})"},
    };
    std::vector<std::optional<std::string>> reported;
    // Collects the message of every reported panic; TearDown restores the hook saved in SetUp.
    set_panic_hook([&reported](const PanicInfo& info) { reported.push_back(info.message); });
    for (const auto& [command, args] : calls) {
        SCOPED_TRACE(command);
        reported.clear();
        std::vector<Answer> answers;
        invoke_handler(app_, runner_,
                       {command, nlohmann::json::parse(args), std::make_shared<ThrowingWindow>(),
                        [&answers](bool ok, const std::string& json) {
                            answers.push_back({ok, json});
                        }});
        runner_.run_all();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers[0].ok);
        EXPECT_EQ(answers[0].json, "\"Payload is not a string\"");
        // Each body is reported exactly once, with no message, because the thrown value carries no
        // text.
        EXPECT_EQ(reported, (std::vector<std::optional<std::string>>{std::nullopt}));
    }
}

TEST_F(Commands, RemoveGameClientRemovesTheFolderOrFindsNothingToDo) {
    write_file(base() / "GameClient" / "Velmora" / "Velmora_Data" / "level0", "data");
    // Removes the game folder's contents; a second call with nothing there still answers null.
    EXPECT_EQ(call("remove_game_client").json, "null");
    EXPECT_FALSE(fs::exists(base() / "GameClient" / "Velmora" / "Velmora_Data"));
    EXPECT_EQ(call("remove_game_client").json, "null");
}

// A link below the install base to the player's own folder, where the removals must not reach:
// a link on the way fails the removal (remove_downlode, which has no failure, logs it), a link
// at the folder removed goes as a link.
TEST_F(Commands, RemovalsNeverReachThroughALink) {
    const fs::path mine = root_ / "Documents";
    const std::string loop = ": Too many levels of symbolic links (os error 40)";
    const struct {
        // Either an ancestor of the removed folder or the removed folder itself, depending on
        // on_the_way.
        fs::path linked;  // below the base
        fs::path target;  // the player's folder that it names
        std::string command;
        std::optional<std::string> rejection;
        bool on_the_way;  // else the link is the folder removed
    } cases[] = {
        {"GameClient", mine, "remove_game_client",
         "IO error: " + (base() / "GameClient").string() + loop, true},
        {"GameClient/Velmora", mine / "Velmora", "remove_game_client", std::nullopt, false},
        {"Caches", mine, "remove_downlode", std::nullopt, true},
        {"Caches/Download", mine / "Download", "remove_downlode", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linked);
        // The player's files are rewritten and the base rebuilt for each case, so every case
        // starts from the same layout.
        write_file(mine / "Velmora" / "saves" / "slot1.sav", "my game");
        write_file(mine / "Download" / "notes.txt", "mine");
        fs::remove_all(base());
        fs::create_directories((base() / c.linked).parent_path());
        fs::create_symlink(c.target, base() / c.linked);
        const Answer answer = call(c.command);
        EXPECT_EQ(answer.ok, !c.rejection);
        EXPECT_EQ(answer.json, c.rejection ? json_string(*c.rejection) : "null");
        EXPECT_EQ(read_file(mine / "Velmora" / "saves" / "slot1.sav"), "my game");
        EXPECT_EQ(read_file(mine / "Download" / "notes.txt"), "mine");
        // A link on the way survives; a link at the removed folder is itself removed while its
        // target's files stay intact.
        EXPECT_EQ(fs::is_symlink(base() / c.linked), c.on_the_way);
    }
}

TEST_F(Commands, RemovalsCreateNothing) {
    EXPECT_EQ(call("remove_game_client").json, "null");
    EXPECT_EQ(call("remove_downlode").json, "null");
    // On a fresh base neither removal creates GameClient or Download; only the Caches folder made
    // in SetUp exists, still empty.
    EXPECT_EQ(names_in(base()), std::set<std::string>{"Caches"});
    EXPECT_TRUE(fs::is_empty(base() / "Caches"));
}

// The package commands against the local version service.
class VersionCommands : public Commands {
protected:
    static void SetUpTestSuite() {
        // Started once for the suite with the build's envelope key and deleted in
        // TearDownTestSuite.
        service_ = new testing::DevService("version-service.js", {"--key", build::kEnvelopeKey});
    }
    static void TearDownTestSuite() { delete service_; }
    void SetUp() override {
        Commands::SetUp();
        // An empty URL means the service did not start; ASSERT stops the test before any command
        // is sent.
        ASSERT_FALSE(service_->url().empty()) << "the version service did not start";
        // Reset, then loaded with kRecord, before each test, so a mode one test sets does not
        // carry into the next.
        service_->control("/__control/reset", nlohmann::json::object());
        service_->control("/__control/config", nlohmann::json{{"data", kRecord}});
        app_.profile.server = service_->url();
    }

    // The version record the service returns; the command's answer is checked against these
    // values.
    static inline const nlohmann::json kRecord = {{"version", "1.2.0"},
                                                  {"url", "http://127.0.0.1:1/1.2.0.zip"},
                                                  {"size", 603},
                                                  {"xxh64", "44bc2cf5ad770999"}};
    static testing::DevService* service_;
};

testing::DevService* VersionCommands::service_ = nullptr;

TEST_F(VersionCommands, RequestAppVersionAnswersTheRecordWithItsKeysInAlphabeticalOrder) {
    // The answer renames url to download_url and carries the xxh64 value under md5, with keys
    // sorted.
    EXPECT_EQ(call("request_app_version").json,
              R"({"download_url":"http://127.0.0.1:1/1.2.0.zip","md5":"44bc2cf5ad770999",)"
              R"("size":603,"version":"1.2.0"})");
}

TEST_F(VersionCommands, RequestAppVersionIsNullWhenTheInstalledGameIsCurrent) {
    // The installed version equals the record's 1.2.0 and the executable exists, so nothing newer
    // is offered.
    app_.profile.version = "1.2.0";
    write_file(base() / "GameClient" / "Velmora" / "Velmora.exe", "game");
    EXPECT_EQ(call("request_app_version").json, "null");
}

TEST_F(VersionCommands, RequestAppVersionRejectsWithTheErrorText) {
    service_->control("/__control/config", nlohmann::json{{"mode", "http500"}});
    const Answer answer = call("request_app_version");
    EXPECT_FALSE(answer.ok);
    // Only the answer's form is pinned, a JSON string; its text is not.
    EXPECT_TRUE(nlohmann::json::parse(answer.json).is_string());
}

// The package commands against the local package server.
class PackageCommands : public Commands {
protected:
    static void SetUpTestSuite() {
        // Made before the server starts so the server has a root folder to serve.
        fs::create_directories(packages_.path());
        server_ = new testing::DevService("package-server.js", {"--root", packages_.path()});
    }
    static void TearDownTestSuite() { delete server_; }
    void SetUp() override {
        Commands::SetUp();
        ASSERT_FALSE(server_->url().empty()) << "the package server did not start";
        server_->control("/__control/reset", nlohmann::json::object());
    }

    // A package of `size` bytes on the server, as a start_download_package argument object.
    std::string offer(const std::string& name, std::size_t size) const {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            content[i] = static_cast<char>((i * 131) % 251);
        }
        write_file(packages_ / name, content);
        return nlohmann::json{{"url", server_->url() + "/" + name},
                              {"version", "1.2.3"},
                              {"length", size},
                              {"hash", *file_hash(packages_ / name)}}
            .dump();
    }
    fs::path download_folder() const { return base() / "Caches" / "Download"; }
    fs::path state_file() const { return base() / "Caches" / "launcher_state.ron"; }

    // A package "<version>.zip" in the download folder, written by zip(1).
    void place_archive(const std::string& version) const {
        write_file(root_ / "tree" / "Velmora.exe", "game");
        write_file(root_ / "tree" / "Velmora_Data" / "level0", "level");
        fs::create_directories(download_folder());
        const std::string command = "cd '" + (root_ / "tree").string() + "' && zip -qr '" +
                                    (download_folder() / (version + ".zip")).string() + "' .";
        // ASSERT here returns only from this helper; the calling test goes on.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    static inline testing::TempDir packages_;
    static testing::DevService* server_;
};

testing::DevService* PackageCommands::server_ = nullptr;

TEST_F(PackageCommands, DownloadFetchesAndChecksThePackage) {
    EXPECT_EQ(call("start_download_package", offer("game.zip", 100'000)).json, "null");
    // Saved as the offered version's name, 1.2.3.zip, byte for byte equal to the served file.
    EXPECT_EQ(read_file(download_folder() / "1.2.3.zip"), read_file(packages_ / "game.zip"));
    // A successful download emits no events.
    EXPECT_TRUE(window_->events.empty());
}

TEST_F(PackageCommands, FailedDownloadIsSentInDebugWebAndRejectsWithTheSameText) {
    // Every request for the package now answers 503.
    server_->control("/__control/faults", nlohmann::json{{"kind", "status"}, {"status", 503}});
    const Answer answer = call("start_download_package", offer("game.zip", 100'000));
    EXPECT_FALSE(answer.ok);
    ASSERT_EQ(window_->events.size(), 1u);
    EXPECT_EQ(window_->events[0].name, "debugWeb");
    // The debugWeb message, quoted as JSON, matches the rejection text exactly.
    EXPECT_EQ(json_string(window_->events[0].message), answer.json);
}

TEST_F(PackageCommands, UnpackRecordsTheVersionInTheStateFile) {
    place_archive("1.2.3");
    EXPECT_EQ(call("decompress_install_package", R"({"remote": "1.2.3"})").json, "null");
    EXPECT_EQ(read_file(base() / "GameClient" / "Velmora" / "Velmora_Data" / "level0"), "level");
    EXPECT_FALSE(fs::exists(download_folder() / "1.2.3.zip"));
    // Looks for the version line with its four-space indent and CRLF ending in the state file.
    EXPECT_NE(read_file(state_file()).find("    version: Some(\"1.2.3\"),\r\n"), std::string::npos);
    ASSERT_EQ(window_->events.size(), 1u);
    EXPECT_EQ(window_->events[0].message, "解压成功");
    // Unpacking writes the state file only; the in-memory profile's version stays unset.
    EXPECT_EQ(app_.profile.version, std::nullopt);  // the running launcher keeps its profile
}

TEST_F(PackageCommands, FailedUnpackLeavesTheStateFileAlone) {
    write_file(state_file(), "previous");
    // No 9.9.9.zip exists, so the unpack fails before saving any state.
    const Answer answer = call("decompress_install_package", R"({"remote": "9.9.9"})");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(read_file(state_file()), "previous");
    ASSERT_EQ(window_->events.size(), 1u);
    EXPECT_EQ(window_->events[0].message, "解压出错");
}

TEST_F(PackageCommands, StateFileThatCannotBeWrittenRejectsTheUnpack) {
    place_archive("1.2.3");
    // A folder where the state file belongs makes saving it fail.
    fs::create_directories(state_file());
    const Answer answer = call("decompress_install_package", R"({"remote": "1.2.3"})");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, "\"on close save profile error\"");
    ASSERT_EQ(window_->events.size(), 1u);
    EXPECT_EQ(window_->events[0].message, "on close save profile error");
    // The files unpacked before the failed save are left in place.
    EXPECT_TRUE(fs::exists(base() / "GameClient" / "Velmora" / "Velmora.exe"));
}

// The two files that commands write, each under a write that fails part way (as on a full
// disk): the call is rejected as for any failed write, and the file keeps its previous content
// with nothing left beside it.
TEST_F(PackageCommands, AWriteThatFailsLeavesThePreviousFileWhole) {
    struct Case {
        std::string command;
        std::string args;
        fs::path file;
        std::string rejection;
        std::vector<testing::Event> events;
    };
    const Case cases[] = {
        {"write_config_path",
         content_args((root_ / "a new install base").string()),
         path_file(),
         "IO error: File too large (os error 27)",
         {}},
        {"decompress_install_package",
         R"({"remote": "1.2.3"})",
         state_file(),
         "on close save profile error",
         {{"debugWeb", "on close save profile error"}}},
    };
    place_archive("1.2.3");
    // A saved profile with version 1.0.0 gives the state file real previous content to compare
    // against.
    const std::string previous_state = *save_state({"Velmora", "5028", "s", {}, "1.0.0", {}});
    write_file(state_file(), previous_state);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string previous = read_file(c.file);
        // Names in the folder beforehand, so a leftover file from the failed write shows up below.
        const auto names = names_in(c.file.parent_path());
        window_->events.clear();
        Answer answer;
        {
            // The limit lasts only for this block and is lifted before the file is read back.
            const testing::FileSizeLimit full_disk(16);
            answer = call(c.command, c.args);
        }
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json, json_string(c.rejection));
        // write_config_path emits nothing on failure, while the unpack sends its save error as
        // debugWeb.
        EXPECT_EQ(window_->events, c.events);
        EXPECT_EQ(read_file(c.file), previous);
        EXPECT_EQ(names_in(c.file.parent_path()), names);
    }
    EXPECT_EQ(read_file(base() / "GameClient" / "Velmora" / "Velmora.exe"), "game");
}

TEST_F(Commands, PlayGameRunsTheGameAndReportsItsEnd) {
    const fs::path game = base() / "GameClient" / "Velmora";
    fs::create_directories(game);
    // The executable named by VELMORA_STANDIN_GAME is copied to where the launcher expects
    // Velmora.exe.
    fs::copy_file(VELMORA_STANDIN_GAME, game / "Velmora.exe");
    EXPECT_EQ(call("play_game").json, "null");
    // call has run the task to the end, so the closeGame event is already recorded when it
    // returns.
    ASSERT_EQ(window_->events.size(), 1u);
    EXPECT_EQ(window_->events[0].name, "closeGame");
    EXPECT_EQ(window_->events[0].message, "closeGame");
}

// A process whose executable file bears `name`, started from a copy of sleep(1).
class NamedProcess {
public:
    NamedProcess(const fs::path& folder, const std::string& name) {
        const fs::path exe = folder / name;
        fs::copy_file("/bin/sleep", exe, fs::copy_options::overwrite_existing);
        const std::string path = exe.string();
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ), 0);
        // Counted by name only once the process list shows the new program under it.
        while (!listed_as(name)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~NamedProcess() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

private:
    bool listed_as(const std::string& name) const {
        std::vector<platform::ProcessEntry> processes;
        // A true return from process_snapshot fails the test.
        EXPECT_FALSE(platform::process_snapshot(processes));
        return std::any_of(processes.begin(), processes.end(), [&](const auto& process) {
            // Matching the pid as well as the name keeps other processes with the same name from
            // counting.
            return process.pid == static_cast<std::uint32_t>(pid_) && process.name == name;
        });
    }

    pid_t pid_ = 0;
};

TEST_F(Commands, GameSetupCountsOnlyExactGameExecutableNames) {
    {
        // Names that only contain the game name, with a suffix or prefix, do not count as the
        // game.
        NamedProcess near_miss_a(root_.path(), "Velmora.exe.bak");
        NamedProcess near_miss_b(root_.path(), "MyVelmora.exe");
        EXPECT_EQ(call("game_setup").json, "null");
    }
    {
        fs::create_directories(root_ / "game");
        // Run from a folder outside the install base; the exact executable name alone makes it
        // count.
        NamedProcess game(root_ / "game", "Velmora.exe");
        EXPECT_EQ(call("game_setup").json, "null");
    }
    // Events accumulate across both blocks: closeGame while no game runs, then openGame once one
    // does.
    ASSERT_EQ(window_->events.size(), 2u);
    EXPECT_EQ(window_->events[0].name, "clearGame");
    EXPECT_EQ(window_->events[0].message, "closeGame");
    EXPECT_EQ(window_->events[1].name, "clearGame");
    EXPECT_EQ(window_->events[1].message, "openGame");
}

}  // namespace
}  // namespace velmora
