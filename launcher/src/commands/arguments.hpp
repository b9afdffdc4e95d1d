#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velmora {

// A command argument that could not be read; `text` is the rejection the page receives.
struct ArgumentError {
    std::string text;
};

// Reads a command's named arguments from the page's argument object. Keys the command does
// not ask for are ignored.
class Arguments {
public:
    Arguments(std::string_view command, const nlohmann::json& object)
        : command_(command), object_(object) {}

    Result<std::string, ArgumentError> text(std::string_view key) const;
    Result<std::uint64_t, ArgumentError> u64(std::string_view key) const;

private:
    const nlohmann::json* find(std::string_view key) const;
    ArgumentError missing(std::string_view key) const;
    ArgumentError mismatch(std::string_view key, const nlohmann::json& value,
                           std::string_view expected) const;

    std::string_view command_;
    const nlohmann::json& object_;
};

}  // namespace velmora
