/*
 * Reads typed named arguments from a page call's JSON object and builds the rejection texts for
 * those that are missing or of the wrong kind. find returns null both when the value is not a JSON
 * object and when the key is absent, so both report as missing. text and u64 then check the JSON
 * kind and either copy the value out or describe the mismatch through unexpected.
 */
#include "commands/arguments.hpp"

#include <fmt/format.h>

namespace velmora {

namespace {

// The value as the mismatch detail names it: `invalid type: string "12", expected u64`.
std::string unexpected(const nlohmann::json& value) {
    // The wording follows the JSON kind; a negative integer is number_integer and reads as an
    // invalid value, while a non-negative one is number_unsigned.
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "invalid type: null";
        case nlohmann::json::value_t::boolean:
            return fmt::format("invalid type: boolean `{}`", value.get<bool>());
        case nlohmann::json::value_t::string:
            // dump() keeps the quotes and escapes, so the string 12 prints as "12".
            return fmt::format("invalid type: string {}", value.dump());
        case nlohmann::json::value_t::number_integer:
            return fmt::format("invalid value: integer `{}`", value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            return fmt::format("invalid type: integer `{}`", value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float:
            return fmt::format("invalid type: floating point `{}`", value.get<double>());
        case nlohmann::json::value_t::array:
            return "invalid type: sequence";
        default:
            return "invalid type: map";
    }
}

}  // namespace

const nlohmann::json* Arguments::find(std::string_view key) const {
    // An argument value that is an array or null makes every key look missing.
    if (!object_.is_object()) {
        return nullptr;
    }
    const auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

Rejection Arguments::missing(std::string_view key) const {
    // Example: command get_x without url gives "invalid args `url` for command `get_x`: command
    // get_x missing required key url".
    return {fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                        key, command_, command_, key)};
}

Rejection Arguments::mismatch(std::string_view key, const nlohmann::json& value,
                              std::string_view expected) const {
    return {fmt::format("invalid args `{}` for command `{}`: {}, expected {}", key, command_,
                        unexpected(value), expected)};
}

Result<std::string, Rejection> Arguments::text(std::string_view key) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr) {
        return missing(key);
    }
    if (!value->is_string()) {
        return mismatch(key, *value, "a string");
    }
    return value->get<std::string>();
}

Result<std::uint64_t, Rejection> Arguments::u64(std::string_view key) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr) {
        return missing(key);
    }
    // Only number_unsigned passes: 12 does, while -1, 1.5 and "12" are rejected as mismatches.
    if (!value->is_number_unsigned()) {
        return mismatch(key, *value, "u64");
    }
    return value->get<std::uint64_t>();
}

}  // namespace velmora
