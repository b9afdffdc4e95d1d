#pragma once

#include <string>
#include <string_view>

namespace velmora::platform {

// Letter case folding of ASCII only, the same in every locale: A-Z become a-z, every other
// byte (UTF-8 sequences included) stays as it is. Registry names, language names, header
// values and level names all compare this way.
char ascii_lower(char c);
std::string ascii_lowercase(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace velmora::platform
