// The byte-order helpers: the exact bytes of each fixed width in both orders, and the widths the
// byte stream passes, written and read without touching the bytes around them.
#include "brisvel/ByteOrder.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisvel {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace byteorder;

// Each row is checked both ways: the store against the listed bytes, the load from the listed
// bytes rather than from what was stored, so two matching mistakes cannot cancel out.
TEST(ByteOrder, FixedWidthsStoreAndLoadTheirBytes) {
    struct Case {
        const char* what;
        // One signature serves all rows; the 16-bit helpers need lambdas that narrow and widen the
        // value.
        void (*store)(uint8_t*, uint32_t);
        uint32_t (*load)(const uint8_t*);
        uint32_t value;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"big 16",
         [](uint8_t* p, uint32_t v) { StoreBig16(p, static_cast<uint16_t>(v)); },
         [](const uint8_t* p) -> uint32_t { return LoadBig16(p); },
         0x8102,
         {0x81, 0x02}},
        {"little 16",
         [](uint8_t* p, uint32_t v) { StoreLittle16(p, static_cast<uint16_t>(v)); },
         [](const uint8_t* p) -> uint32_t { return LoadLittle16(p); },
         0x8102,
         {0x02, 0x81}},
        {"big 24", StoreBig24, LoadBig24, 0xFE0102, {0xFE, 0x01, 0x02}},
        {"big 32", StoreBig32, LoadBig32, 0xF1020304, {0xF1, 0x02, 0x03, 0x04}},
        {"little 32", StoreLittle32, LoadLittle32, 0xF1020304, {0x04, 0x03, 0x02, 0xF1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(c.bytes.size() + 2, 0xEE);  // a guard byte on each side
        c.store(out.data() + 1, c.value);
        EXPECT_EQ(Bytes(out.begin() + 1, out.end() - 1), c.bytes);
        EXPECT_EQ(out.front(), 0xEE);
        EXPECT_EQ(out.back(), 0xEE);
        EXPECT_EQ(c.load(c.bytes.data()), c.value);
    }
}

TEST(ByteOrder, EveryWidthKeepsItsLowBytesOnly) {
    // All eight bytes differ, so a byte stored in the wrong place shows up.
    const uint64_t value = 0x8877665544332211;
    for (int width = 1; width <= 8; ++width) {
        SCOPED_TRACE(width);
        // Width 8 is handled apart because shifting a 64-bit value by 64 is undefined. Width 3
        // gives the mask 0xFFFFFF and low 0x332211.
        const uint64_t low = width == 8 ? value : value & ((uint64_t{1} << (8 * width)) - 1);
        // Ten bytes leave room for the widest value at 1 to 8 and a guard behind it.
        Bytes big(10, 0xEE), little(10, 0xEE);
        StoreBigEndian(big.data() + 1, value, width);
        StoreLittleEndian(little.data() + 1, value, width);
        // For width 3, big holds 33 22 11 and little holds 11 22 33.
        for (int k = 0; k < width; ++k) {
            EXPECT_EQ(big[1 + static_cast<size_t>(k)],
                      static_cast<uint8_t>(low >> (8 * (width - 1 - k))));
            EXPECT_EQ(little[1 + static_cast<size_t>(k)], static_cast<uint8_t>(low >> (8 * k)));
        }
        EXPECT_EQ(big[1 + static_cast<size_t>(width)], 0xEE);
        EXPECT_EQ(little[1 + static_cast<size_t>(width)], 0xEE);
        EXPECT_EQ(LoadBigEndian(big.data() + 1, width), low);
        EXPECT_EQ(LoadLittleEndian(little.data() + 1, width), low);
    }
}

}  // namespace
}  // namespace brisvel
