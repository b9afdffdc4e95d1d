/*
 * Routes each page call by exact name through a static table to a body that reads its arguments,
 * calls the command and shapes its answer as JSON. invoke_handler looks the name up, then either
 * runs the body on the delivering thread or spawns it on the TaskRunner with the Call moved into
 * the task. run builds the Arguments and Context, run_guarded turns exceptions into rejections,
 * and answer sends the outcome through the Call's reply. Bodies reach the App only through a const
 * reference.
 */
#include "commands/dispatcher.hpp"

#include <fmt/format.h>

#include <map>

#include "base/text.hpp"
#include "commands/arguments.hpp"
#include "commands/long_commands.hpp"
#include "commands/play_game.hpp"
#include "commands/short_commands.hpp"
#include "foundation/panic.hpp"

namespace velmora {

namespace {

using nlohmann::ordered_json;

// Holds references only; a Context lives for one body call inside run.
struct Context {
    const App& app;
    const Arguments& args;
    CallingWindow& window;
};

using Body = Outcome (*)(const Context&);

// Where a command runs: on the thread that delivered the call, or as a task on the runner.
enum class Runs { now, as_task };

struct Command {
    Runs runs;
    Body body;
};

// The error's display text becomes the rejection text.
Rejection rejected(const LauncherError& error) {
    return {error.display()};
}

template <class T>
Outcome value(T&& v) {
    // Wraps any JSON-convertible value as a successful outcome.
    return ordered_json(std::forward<T>(v));
}

// Paths cross to the page as UTF-8 text; one that is not valid UTF-8 rejects the call.
Outcome path_value(const std::filesystem::path& path) {
    std::string text = path.string();
    // Example: a path whose bytes include a lone 0xFF fails this check, and the page gets the
    // fixed rejection text instead of the path.
    if (!is_valid_utf8(text)) {
        return Rejection{"path contains invalid UTF-8 characters"};
    }
    return value(std::move(text));
}

Outcome unit(const Result<void>& result) {
    if (!result) {
        return rejected(result.error());
    }
    // A successful void result resolves the call with JSON null.
    return value(nullptr);
}

// The arguments of start_download_package, read in order; the first failure wins.
Result<PackageRequest, Rejection> read_package_request(const Arguments& args) {
    // The order decides which error the page sees: with url and hash both missing, only url is
    // reported.
    auto url = args.text("url");
    VELMORA_TRY(url);
    auto version = args.text("version");
    VELMORA_TRY(version);
    auto length = args.u64("length");
    VELMORA_TRY(length);
    auto hash = args.text("hash");
    VELMORA_TRY(hash);
    return PackageRequest{*url, *version, *length, *hash};
}

Outcome get_download_progress_command(const Context& c) {
    return value(get_download_progress(c.app));
}

Outcome get_launcher_install_path_command(const Context&) {
    return path_value(get_launcher_install_path());
}

Outcome get_game_install_directory_command(const Context& c) {
    return path_value(get_game_install_directory(c.app));
}

Outcome get_channel_command(const Context& c) {
    return value(get_channel(c.app));
}

Outcome write_config_path_command(const Context& c) {
    auto content = c.args.text("content");
    VELMORA_TRY(content);
    return unit(write_config_path(*content));
}

Outcome remove_download_folder_command(const Context&) {
    // remove_download_folder returns nothing to check, so once it returns the call resolves with
    // null.
    remove_download_folder();
    return value(nullptr);
}

Outcome game_setup_command(const Context& c) {
    game_setup(c.app, c.window);
    return value(nullptr);
}

Outcome get_lang_command(const Context& c) {
    const ChannelInfo info = get_lang(c.app);
    // ordered_json keeps insertion order, so the text reads channel before lang.
    return ordered_json{{"channel", info.channel}, {"lang", info.lang}};
}

Outcome installed_command(const Context& c) {
    return value(installed(c.app));
}

Outcome play_game_command(const Context& c) {
    play_game(c.app, c.window);
    return value(nullptr);
}

Outcome close_splashscreen_command(const Context& c) {
    c.window.close_splashscreen();
    return value(nullptr);
}

// Null when no package is to be installed.
Outcome request_app_version_command(const Context& c) {
    auto info = request_app_version(c.app);
    if (!info) {
        return rejected(info.error());
    }
    // The outer check is the Result, the inner the optional: a DownloadInfo becomes its JSON
    // value, none becomes null.
    return *info ? value(**info) : value(nullptr);
}

Outcome start_download_package_command(const Context& c) {
    auto request = read_package_request(c.args);
    VELMORA_TRY(request);
    return unit(start_download_package(c.app, c.window, *request));
}

Outcome decompress_install_package_command(const Context& c) {
    auto remote = c.args.text("remote");
    VELMORA_TRY(remote);
    return unit(decompress_install_package(c.app, c.window, *remote));
}

Outcome remove_game_client_command(const Context& c) {
    return unit(remove_game_client(c.app));
}

// Every command the page can call, by its exact name.
const std::map<std::string, Command, std::less<>>& command_table() {
    // A function-local static, built once on first use. The keys are the names the page calls by;
    // Runs::now entries block the delivering thread until they return.
    static const std::map<std::string, Command, std::less<>> table = {
        {"get_download_progress", {Runs::now, get_download_progress_command}},
        {"get_launcher_install_path", {Runs::now, get_launcher_install_path_command}},
        {"get_game_install_directory", {Runs::now, get_game_install_directory_command}},
        {"get_channel", {Runs::now, get_channel_command}},
        {"write_config_path", {Runs::now, write_config_path_command}},
        {"remove_downlode", {Runs::now, remove_download_folder_command}},
        {"game_setup", {Runs::now, game_setup_command}},
        {"get_lang", {Runs::now, get_lang_command}},
        {"installed", {Runs::now, installed_command}},
        {"play_game", {Runs::as_task, play_game_command}},
        {"close_splashscreen", {Runs::as_task, close_splashscreen_command}},
        {"request_app_version", {Runs::as_task, request_app_version_command}},
        {"start_download_package", {Runs::as_task, start_download_package_command}},
        {"decompress_install_package", {Runs::as_task, decompress_install_package_command}},
        {"remove_game_client", {Runs::as_task, remove_game_client_command}},
    };
    return table;
}

// Runs a body; a fatal stop or an unexpected exception of any kind ends only this call, which
// is rejected with the stop's text (for a payload that is not text, the text that stands for it).
Outcome run_guarded(const Command& command, const Context& context) {
    try {
        return command.body(context);
    } catch (const Panic& stop) {
        // A Panic is passed on as its text without calling report_panic, unlike the two cases
        // below.
        return Rejection{stop.what()};
    } catch (const std::exception& e) {
        report_panic({e.what(), SourceLocation::current(), true});
        return Rejection{e.what()};
    } catch (...) {
        // The report carries no message, and the page gets kPayloadNotText.
        report_panic({std::nullopt, SourceLocation::current(), true});
        return Rejection{kPayloadNotText};
    }
}

// A value resolves the call with its JSON text; a rejection rejects it with its text as JSON.
void answer(const Reply& reply, const Outcome& outcome) {
    const auto text = [](const ordered_json& json) {
        // Compact output with non-ASCII kept as UTF-8; the replace handler substitutes invalid
        // UTF-8 in strings instead of throwing while dumping.
        return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    // A rejection text is dumped as a JSON string, so the page receives it quoted and escaped.
    reply(outcome.ok(), outcome ? text(*outcome) : text(ordered_json(outcome.error().text)));
}

void run(const App& app, const Command& command, const Call& call) {
    const Arguments args(call.command, call.args);
    // call.window is dereferenced, so every Call needs a non-null window; the Context's references
    // point into this frame and into call.
    answer(call.reply, run_guarded(command, {app, args, *call.window}));
}

}  // namespace

void invoke_handler(const App& app, TaskRunner& runner, Call call) {
    const auto& table = command_table();
    const auto entry = table.find(call.command);
    if (entry == table.end()) {
        // An unknown name is answered at once on the delivering thread, never spawned.
        answer(call.reply, Rejection{fmt::format("command {} not found", call.command)});
        return;
    }
    // Copied out of the table so the task holds its own Command.
    const Command command = entry->second;
    if (command.runs == Runs::now) {
        run(app, command, call);
        return;
    }
    // The task holds app by reference, so the App must outlive every spawned task; the Call, with
    // its window and reply, moves into the task.
    runner.spawn([&app, command, call = std::move(call)] { run(app, command, call); });
}

}  // namespace velmora
