#pragma once

#include <string>
#include <string_view>

#include "base/required_names.hpp"
#include "base/result.hpp"
#include "profile/profile.hpp"

namespace velmora {

// The state file's name inside the cache folder.
inline constexpr const char* kStateFileName = names::kStateFile;

// The configuration compiled into the launcher: three TOML lines, each ended by "\r\n".
std::string builtin_config_text();

// Reads a configuration text (surrounding white space removed first). `channel` and `host` are
// required texts; other keys are ignored.
Result<Config> parse_config(std::string_view toml_text);

// The profile built from the built-in configuration. A fatal stop if that text did not parse.
Profile default_profile();

// Reads a state file's text: one Profile record, with nothing but white space after it.
Result<Profile> parse_state(std::string_view text);

// The stored profile from the cache folder's state file, or the default profile when the file
// is missing, unreadable or unparsable (logged at DEBUG).
Profile load_state();

// The state file's text for `profile`: eight lines ended by "\r\n", the last one (")") not.
// An error only for a value that is not valid UTF-8.
Result<std::string> save_state(const Profile& profile);

// `loaded` when its name, trimmed of white space, is the product name; else the default profile.
Profile product_checked(Profile loaded);

}  // namespace velmora
