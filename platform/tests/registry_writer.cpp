// One of many registry writers started at once by the registry's tests: writes the numbered
// values of its prefix into one current-user key (the hive root comes from the environment).
// Usage: registry_writer <key path> <prefix> <count>; exits 0 when every write succeeded.
#include <cstdio>
#include <cstdlib>

#include "numbered_values.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: registry_writer <key path> <prefix> <count>\n");
        return 2;
    }
    using velmora::platform::RegistryHive;
    const velmora::platform::RegistryKey key(RegistryHive::CurrentUser, argv[1]);
    if (const auto error =
            velmora::testing::write_numbered_values(key, argv[2], std::atoi(argv[3]))) {
        std::fprintf(stderr, "registry_writer: %s\n", error.message().c_str());
        return 1;
    }
    return 0;
}
