/*
 * Tests whether a version text can be a package file name; the explicit length 4 keeps NUL among
 * the refused characters.
 */
#include "util/package_name.hpp"

namespace velmora {

bool is_package_version(std::string_view version) {
    constexpr std::string_view kRefused("/\\:\0", 4);
    return version.find_first_of(kRefused) == std::string_view::npos && version != "." &&
           version != "..";
}

}  // namespace velmora
