// The store of held records agrees with a plain map of slots to bytes under random puts,
// replacements, drops and keeps, across its rebuilds.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "pdb/HeldRecords.h"

namespace brisvel {
namespace {

using Bytes = std::vector<uint8_t>;

void ExpectSame(const HeldRecords& held, const std::map<int32_t, Bytes>& model, int32_t slots) {
    for (int32_t i = 0; i <= slots; ++i) {
        const auto it = model.find(i);
        const auto span = held.Of(i);
        const Bytes got(span.begin(), span.end());
        ASSERT_EQ(got, it == model.end() ? Bytes{} : it->second) << "slot " << i;
    }
}

TEST(HeldRecords, AgreesWithAMapUnderRandomChanges) {
    HeldRecords held;
    std::map<int32_t, Bytes> model;
    std::mt19937 random(7);
    constexpr int32_t kSlots = 200;
    for (int step = 0; step < 20000; ++step) {
        const int32_t slot = static_cast<int32_t>(random() % kSlots) + 1;
        const unsigned op = random() % 1000;
        if (op < 800) {  // put or replace, with records large enough to make the store rebuild
            Bytes bytes(random() % 8000, static_cast<uint8_t>(step));
            held.Put(slot, bytes);
            if (bytes.empty())
                model.erase(slot);
            else
                model[slot] = bytes;
        } else if (op < 998) {
            held.Drop(slot);
            model.erase(slot);
        } else {  // keep every other held slot, renumbered
            std::vector<int32_t> live;
            std::map<int32_t, Bytes> kept;
            for (const auto& [index, bytes] : model) {
                if (index % 2 != 0) continue;
                live.push_back(index);
                kept[static_cast<int32_t>(live.size())] = bytes;
            }
            held.Keep(live);
            model = kept;
        }
        if (step % 1000 == 0) ExpectSame(held, model, kSlots + 1);
    }
    ExpectSame(held, model, kSlots + 1);
    held.Clear();
    ExpectSame(held, {}, kSlots + 1);
}

}  // namespace
}  // namespace brisvel
