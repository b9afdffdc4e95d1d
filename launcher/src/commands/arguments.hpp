#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velmora {

// The text that rejects a page's call (an argument that could not be read, a failed command);
// the page receives it as a JSON string.
struct [[nodiscard]] Rejection {
    std::string text;
};

// Reads a command's named arguments from the page's argument object. Keys the command does
// not ask for are ignored.
class Arguments {
public:
    Arguments(std::string_view command, const nlohmann::json& object)
        : command_(command), object_(object) {}

    Result<std::string, Rejection> text(std::string_view key) const;
    Result<std::uint64_t, Rejection> u64(std::string_view key) const;

private:
    const nlohmann::json* find(std::string_view key) const;
    Rejection missing(std::string_view key) const;
    Rejection mismatch(std::string_view key, const nlohmann::json& value,
                       std::string_view expected) const;

    std::string_view command_;
    const nlohmann::json& object_;
};

}  // namespace velmora
