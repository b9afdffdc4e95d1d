/*
 * Writes a text and its line break to standard output in one write, then flushes.
 */
#include "base/console.hpp"

#include <cstdio>
#include <string>

namespace velmora {

void print_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace velmora
