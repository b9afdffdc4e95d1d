#include "commands/dispatcher.hpp"

#include <fmt/format.h>

#include <map>

#include "base/panic.hpp"
#include "base/text.hpp"
#include "commands/arguments.hpp"
#include "commands/long_commands.hpp"
#include "commands/play_game.hpp"
#include "commands/short_commands.hpp"

namespace velmora {

namespace {

using nlohmann::ordered_json;

struct Context {
    const App& app;
    const Arguments& args;
    CallingWindow& window;
};

using Body = Outcome (*)(const Context&);

struct Command {
    bool runs_as_task;
    Body body;
};

Rejection rejected(const LauncherError& error) {
    return {error.display()};
}

template <class T>
Outcome value(T&& v) {
    return ordered_json(std::forward<T>(v));
}

// Paths cross to the page as UTF-8 text; one that is not valid UTF-8 rejects the call.
Outcome path_value(const std::filesystem::path& path) {
    std::string text = path.string();
    if (!is_valid_utf8(text)) {
        return Rejection{"path contains invalid UTF-8 characters"};
    }
    return value(std::move(text));
}

Outcome unit(Result<void> result) {
    if (!result) {
        return rejected(result.error());
    }
    return value(nullptr);
}

// The arguments of start_download_package, read in order; the first failure wins.
Result<PackageRequest, ArgumentError> read_package_request(const Arguments& args) {
    auto url = args.text("url");
    if (!url) {
        return url.error();
    }
    auto version = args.text("version");
    if (!version) {
        return version.error();
    }
    auto length = args.u64("length");
    if (!length) {
        return length.error();
    }
    auto hash = args.text("hash");
    if (!hash) {
        return hash.error();
    }
    return PackageRequest{*url, *version, *length, *hash};
}

const std::map<std::string, Command, std::less<>>& command_table() {
    static const std::map<std::string, Command, std::less<>> table = {
        {"get_download_progress",
         {false, [](const Context& c) { return value(get_download_progress(c.app)); }}},
        {"get_launcher_install_path",
         {false, [](const Context&) { return path_value(get_launcher_install_path()); }}},
        {"get_game_install_directory",
         {false, [](const Context& c) { return path_value(get_game_install_directory(c.app)); }}},
        {"get_channel", {false, [](const Context& c) { return value(get_channel(c.app)); }}},
        {"write_config_path",
         {false,
          [](const Context& c) -> Outcome {
              auto content = c.args.text("content");
              if (!content) {
                  return Rejection{content.error().text};
              }
              return unit(write_config_path(*content));
          }}},
        {"remove_downlode",
         {false, [](const Context&) { return remove_downlode(), value(nullptr); }}},
        {"game_setup",
         {false, [](const Context& c) { return game_setup(c.app, c.window), value(nullptr); }}},
        {"get_lang",
         {false,
          [](const Context& c) -> Outcome {
              const ChannelInfo info = get_lang(c.app);
              return ordered_json{{"channel", info.channel}, {"lang", info.lang}};
          }}},
        {"installed", {false, [](const Context& c) { return value(installed(c.app)); }}},
        {"play_game",
         {true, [](const Context& c) { return play_game(c.app, c.window), value(nullptr); }}},
        {"request_app_version",
         {true,
          [](const Context& c) -> Outcome {
              auto info = request_app_version(c.app);
              if (!info) {
                  return rejected(info.error());
              }
              return *info ? value(**info) : value(nullptr);
          }}},
        {"start_download_package",
         {true,
          [](const Context& c) -> Outcome {
              auto request = read_package_request(c.args);
              if (!request) {
                  return Rejection{request.error().text};
              }
              return unit(start_download_package(c.app, c.window, *request));
          }}},
        {"decompress_install_package",
         {true,
          [](const Context& c) -> Outcome {
              auto remote = c.args.text("remote");
              if (!remote) {
                  return Rejection{remote.error().text};
              }
              return unit(decompress_install_package(c.app, c.window, *remote));
          }}},
        {"remove_game_client",
         {true, [](const Context& c) { return unit(remove_game_client(c.app)); }}},
        {"close_splashscreen",
         {true, [](const Context& c) { return c.window.close_splashscreen(), value(nullptr); }}},
    };
    return table;
}

// Runs a body; a fatal stop or an unexpected exception of any kind ends only this call, which
// is rejected with the stop's text (for a payload that is not text, the text that stands for it).
Outcome run_guarded(const Command& command, const Context& context) {
    try {
        return command.body(context);
    } catch (const Panic& stop) {
        return Rejection{stop.what()};
    } catch (const std::exception& e) {
        report_panic({e.what(), SourceLocation::current(), true});
        return Rejection{e.what()};
    } catch (...) {
        report_panic({std::nullopt, SourceLocation::current(), true});
        return Rejection{kPayloadNotText};
    }
}

void answer(const Reply& reply, const Outcome& outcome) {
    if (outcome) {
        reply(true, outcome->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } else {
        reply(false, nlohmann::json(outcome.error().text)
                         .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
}

void run(const App& app, const Command& command, const Call& call) {
    const Arguments args(call.command, call.args);
    answer(call.reply, run_guarded(command, {app, args, *call.window}));
}

}  // namespace

void invoke_handler(const App& app, TaskRunner& runner, Call call) {
    const auto& table = command_table();
    const auto entry = table.find(call.command);
    if (entry == table.end()) {
        answer(call.reply, Rejection{fmt::format("command {} not found", call.command)});
        return;
    }
    const Command command = entry->second;
    if (!command.runs_as_task) {
        run(app, command, call);
        return;
    }
    runner.spawn([&app, command, call = std::move(call)] { run(app, command, call); });
}

}  // namespace velmora
