/*
 * Converts between the launcher's Profile and two texts: a TOML configuration, whose built-in form
 * seeds the default profile, and the RON-style state file in the cache folder. parse_state opens a
 * Profile record, fills a Draft through read_fields and read_field, and completed() then demands
 * every required text before building the Profile; save_state writes the fields back in a fixed
 * order. load_state turns any read or parse failure into the default profile.
 */
#include "profile/state.hpp"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include "base/file_io.hpp"
#include "base/logger.hpp"
#include "base/result.hpp"
#include "base/text.hpp"
#include "build_settings.hpp"
#include "foundation/panic.hpp"
#include "profile/ron.hpp"
#include "util/folders.hpp"

namespace velmora {

namespace {

// Strips ASCII white space from both ends, e.g. "  a b \n" gives "a b"; text of only white space
// gives an empty view.
std::string_view trim_ascii_space(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

Result<std::string> required_text(const toml::table& table, std::string_view key) {
    // get_as is null both for an absent key and for a value of another type, so channel = 7 fails
    // just like a missing channel.
    const auto* value = table.get_as<std::string>(key);
    if (value == nullptr) {
        return LauncherError::Custom(
            fmt::format("configuration key `{}` is missing or not a text", key));
    }
    return value->get();
}

// A state record while it is read: each field stays unset until the text names it.
struct Draft {
    std::optional<std::string> name, channel, server, directory, env_vars;
    std::optional<std::string> version;
};

using TextSlot = std::optional<std::string> Draft::*;

// The record's required text fields, in the file's order.
constexpr std::array<std::pair<std::string_view, TextSlot>, 5> kTextFields = {{
    {"name", &Draft::name},
    {"channel", &Draft::channel},
    {"server", &Draft::server},
    {"directory", &Draft::directory},
    {"env_vars", &Draft::env_vars},
}};

// version is the one field read as an optional string; an unknown name is not an error, its value
// is skipped and reading goes on.
Result<void> read_field(ron::Reader& reader, std::string_view name, Draft& draft) {
    if (name == "version") {
        auto version = reader.read_optional_string();
        VELMORA_TRY(version);
        draft.version = std::move(version).value();
        return {};
    }
    for (const auto& [field, slot] : kTextFields) {
        if (field != name)
            continue;
        auto text = reader.read_string();
        VELMORA_TRY(text);
        draft.*slot = std::move(text).value();
        return {};
    }
    return reader.skip_value();
}

Result<Draft> read_fields(ron::Reader& reader) {
    Draft draft;
    std::set<std::string> seen;
    while (true) {
        auto field = reader.next_field();
        VELMORA_TRY(field);
        if (!field->has_value())
            return draft;
        const ron::Field& current = **field;
        // Any repeated name, known or not, fails at its own position, so a later value never
        // overwrites an earlier one.
        if (!seen.insert(current.name).second) {
            return ron::error_at(current.at, fmt::format("repeated field `{}`", current.name));
        }
        VELMORA_TRY(read_field(reader, current.name, draft));
    }
}

// Checked in kTextFields order, so a record lacking both channel and server reports `channel`, at
// end; an absent version simply stays absent.
Result<Profile> completed(Draft draft, ron::Position end) {
    for (const auto& [field, slot] : kTextFields) {
        if (!(draft.*slot))
            return ron::error_at(end, fmt::format("missing field `{}`", field));
    }
    return Profile{std::move(*draft.name),   std::move(*draft.channel),
                   std::move(*draft.server), std::filesystem::path(std::move(*draft.directory)),
                   std::move(draft.version), std::move(*draft.env_vars)};
}

Profile unusable_state_file(std::string_view description, const std::filesystem::path& path) {
    VLOG_DEBUG("Velmora", "get the save state file failed {} the file path {}", description,
               debug_quoted(path.string()));
    return default_profile();
}

// A field's written value: its quoted text; the version as None or Some( quoted text ).
Result<std::string> written_value(std::string_view name, const std::string* text) {
    // Only an absent version is passed as null; a quoting error is returned unwrapped, even for
    // version.
    if (text == nullptr)
        return std::string("None");
    auto quoted = ron::quote(*text, name);
    if (!quoted || name != "version")
        return quoted;
    return fmt::format("Some({})", *quoted);
}

}  // namespace

std::string builtin_config_text() {
    // The name line is ignored by parse_config; only channel and host reach the profile.
    return fmt::format("channel = \"5028\"\r\nhost = \"{}\"\r\nname = \"{}\"\r\n",
                       build::kVersionHost, kProductName);
}

Result<Config> parse_config(std::string_view toml_text) {
    toml::table table;
    try {
        // Trimmed so white space around the text never reaches the TOML parser; a parse error
        // reports the line and column where it begins.
        table = toml::parse(trim_ascii_space(toml_text));
    } catch (const toml::parse_error& error) {
        return LauncherError::Custom(fmt::format("configuration {}:{}: {}",
                                                 error.source().begin.line,
                                                 error.source().begin.column, error.description()));
    }
    auto channel = required_text(table, "channel");
    VELMORA_TRY(channel);
    auto host = required_text(table, "host");
    VELMORA_TRY(host);
    return Config{std::move(channel).value(), std::move(host).value()};
}

Profile default_profile() {
    auto config = parse_config(builtin_config_text());
    if (!config)
        panic("the built-in configuration is not valid");
    // host becomes the server; directory and env_vars stay empty and version absent.
    return Profile{
        kProductName, std::move(config->channel), std::move(config->host), {}, std::nullopt, {}};
}

Result<Profile> parse_state(std::string_view text) {
    ron::Reader reader(text);
    VELMORA_TRY(reader.open_struct("Profile"));
    auto draft = read_fields(reader);
    VELMORA_TRY(draft);
    // Taken before finish() so a missing-field error points at the record's end, not past trailing
    // white space.
    const ron::Position end = reader.position();
    VELMORA_TRY(reader.finish());
    return completed(std::move(draft).value(), end);
}

Profile load_state() {
    const std::filesystem::path path = cache_dir() / kStateFileName;
    const auto text = read_file(path);
    if (!text)
        return unusable_state_file(os_error_text(text.error()), path);
    auto parsed = parse_state(*text);
    if (!parsed)
        return unusable_state_file(parsed.error().debug(), path);
    return std::move(parsed).value();
}

Result<std::string> save_state(const Profile& profile) {
    const std::array<std::pair<std::string_view, const std::string*>, 6> fields = {{
        {"name", &profile.name},
        {"channel", &profile.channel},
        {"server", &profile.server},
        {"directory", &profile.directory.native()},
        {"version", profile.version ? &*profile.version : nullptr},
        {"env_vars", &profile.env_vars},
    }};
    // One "    name: value,\r\n" line per field in the order above, between "(\r\n" and a closing
    // ")" with no line end; an absent version gives "    version: None,\r\n".
    std::string out = "(\r\n";
    for (const auto& [name, text] : fields) {
        auto value = written_value(name, text);
        VELMORA_TRY(value);
        out += fmt::format("    {}: {},\r\n", name, *value);
    }
    return out + ")";
}

Profile product_checked(Profile loaded) {
    // Surrounding white space is forgiven, but any other mismatch discards the whole loaded
    // profile, directory and version included.
    if (trim_unicode_whitespace(loaded.name) != kProductName)
        return default_profile();
    return loaded;
}

}  // namespace velmora
