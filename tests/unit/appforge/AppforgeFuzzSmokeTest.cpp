// A short, deterministic run of the AppForge fuzz target: good blocks and records, then every
// truncation and a fixed number of seeded byte mutations of them. The target aborts on a broken
// round trip; an unexpected exception fails the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "brisvel/PDBAppforgeDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace brisvel {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> Seeds() {
    PDBAppforgeDefinition d;
    d.AddFieldName("Name", eStringField);
    d.AddFieldName("Count", eIntegerField);
    d.AddFieldName("When", eDateField);
    d.AddFieldName("Price", eCurrencyField);
    const Bytes appInfo = d.AppInfoBlock()->Bytes();
    const Bytes sort = {'S', 'O', 'R', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        0,   0,   0,   2,   0, 3, 0, 0, 0, 1, 0, 0, 0, 0};
    // Flags 0x13: four fields, UTF-8 strings, global swap; then the field types and a record.
    const Bytes record = {0x13, eByteField, eDateField, eBooleanField, eFloatField, 7, 0x7F, 0xE8,
                          0x17, 0x80,       2,          0x3F,          0xC0,        0, 0};
    const Bytes texts = {0x0A, eStringField, eSignatureField, 'a', 0xC3, 0xA9, 0, '1', ',', 0};
    return {appInfo, sort, record, texts};
}

void RunTarget(const Bytes& input) {
    LLVMFuzzerTestOneInput(input.data(), input.size());
}

TEST(AppforgeFuzzSmoke, SeedsTruncationsAndMutationsRunCleanly) {
    std::mt19937 random(20240601);
    for (const Bytes& seed : Seeds()) {
        RunTarget(seed);
        for (size_t n = 0; n < seed.size(); ++n) RunTarget(Bytes(seed.begin(), seed.begin() + n));
        for (int round = 0; round < 3000; ++round) {
            Bytes input = seed;
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int c = 0; c < changes; ++c) {
                const size_t at = random() % input.size();
                switch (random() % 3) {
                    case 0:
                        input[at] = static_cast<uint8_t>(random());
                        break;
                    case 1:
                        input[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                        break;
                    default:
                        input.insert(input.begin() + static_cast<long>(at), 0);
                        break;
                }
            }
            RunTarget(input);
        }
    }
}

}  // namespace
}  // namespace brisvel
