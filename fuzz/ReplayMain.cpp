// Runs a fuzz target over given inputs without libFuzzer, for builds without clang: every file
// named on the command line and every file in a folder named there, in name order (arguments that
// start with "-" are libFuzzer's options and are passed over). The ctest replays of the seed
// corpora use it, and it reruns a crash file in a debugger. Fails when no input was run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

void RunFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "Running: %s (%zu bytes)\n", path.c_str(), bytes.size());
    const uint8_t none = 0;  // libFuzzer never passes a null pointer, even for an empty input
    LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
}

std::vector<fs::path> Inputs(const std::string& argument) {
    if (!fs::is_directory(argument)) return {argument};
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(argument))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    size_t ran = 0;
    try {
        for (int i = 1; i < argc; ++i) {
            if (argv[i][0] == '-') continue;
            for (const fs::path& input : Inputs(argv[i])) {
                RunFile(input);
                ++ran;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    std::fprintf(stderr, "%s: ran %zu inputs\n", argv[0], ran);
    return ran > 0 ? 0 : 1;
}
