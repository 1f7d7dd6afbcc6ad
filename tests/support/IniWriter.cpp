// brisvel-test-ini-writer FILE SECTION PREFIX COUNT: writes the keys PREFIX1..PREFIXCOUNT into
// one INI file through the project's INI writer, so that tests can run several writers at once.
// Exit status 0 when every write succeeded, 1 when one raised (its error is printed).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "files/IniFile.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s FILE SECTION PREFIX COUNT\n", argv[0]);
        return 64;
    }
    int failed = 0;
    int count = std::atoi(argv[4]);
    for (int i = 1; i <= count; ++i) {
        std::string key = argv[3] + std::to_string(i);
        try {
            brisvel::IniFile::WriteValue(argv[1], argv[2], key, "value " + key);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", key.c_str(), e.what());
            ++failed;
        }
    }
    if (failed != 0) std::fprintf(stderr, "%d of %d writes failed\n", failed, count);
    return failed == 0 ? 0 : 1;
}
