// Fuzz target for the registry store's loader. Any bytes are parsed as the file of one root, in
// memory; what parses must be written, parsed again and written again to the same text, and the
// key tree, whatever its depth, must be freed. A crash, a sanitizer report, a stack overflow or a
// broken round trip is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry/RegFile.h"

namespace {

using brisvel::platform::regfile::KeyNode;

constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    KeyNode loaded;
    if (!brisvel::platform::regfile::Parse(text, kRoot, loaded, error)) {
        Check(!error.empty());
        return 0;
    }
    const std::string written = brisvel::platform::regfile::Format(loaded, kRoot);
    KeyNode reloaded;
    Check(brisvel::platform::regfile::Parse(written, kRoot, reloaded, error));
    Check(brisvel::platform::regfile::Format(reloaded, kRoot) == written);
    return 0;
}
