#pragma once

#include <string_view>

namespace velmora {

// Prints `text` and a line break to standard output in one write and flushes it, so nothing
// printed is lost when the process ends abruptly. Output that goes nowhere is not an error.
void print_line(std::string_view text);

}  // namespace velmora
