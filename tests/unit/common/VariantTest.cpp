// Variant: kinds, object references and the conversions between kinds.
#include <gtest/gtest.h>

#include "brisvel/Error.h"
#include "brisvel/Variant.h"

namespace brisvel {
namespace {

struct Thing : Object {
    int n = 7;
};

TEST(Variant, KindsAndObjects) {
    EXPECT_EQ(Variant().Type(), vbEmpty);
    EXPECT_EQ(Variant(NullValue{}).Type(), vbNull);
    // The C++ type of the argument picks the kind: int16_t becomes vbInteger, a plain int becomes
    // vbLong.
    EXPECT_EQ(Variant(int16_t{1}).Type(), vbInteger);
    EXPECT_EQ(Variant(1).Type(), vbLong);
    EXPECT_EQ(Variant("x").Type(), vbString);
    EXPECT_EQ(Variant(std::vector<uint8_t>{1}).Type(), vbArray | vbByte);
    auto thing = std::make_shared<Thing>();
    Variant v(thing);
    EXPECT_TRUE(v.IsObject());
    EXPECT_EQ(v.As<Thing>()->n, 7);
    // An empty variant reads as a null reference, while a number is refused with an error.
    EXPECT_EQ(Variant().AsObject(), nullptr);
    EXPECT_THROW(Variant(1).AsObject(), Error);
}

TEST(Variant, Conversions) {
    EXPECT_EQ(Variant(1.5).ToText(), "1.5");
    EXPECT_EQ(Variant(true).ToText(), "True");
    // Currency counts ten-thousandths, so raw 15000 is 1.5.
    EXPECT_EQ(Variant(Currency::FromRaw(15000)).ToText(), "1.5");
    EXPECT_EQ(Variant(Date(0.0)).ToText(), "1899-12-30 00:00:00");
    EXPECT_EQ(Variant(" 2.5 ").ToDouble(), 2.5);
    EXPECT_EQ(Variant(2.5).ToLong(), 2);  // halves to even
    EXPECT_EQ(Variant(3.5).ToLong(), 4);
    EXPECT_EQ(Variant(true).ToLong(), -1);
    EXPECT_EQ(Variant().ToLong(), 0);
    EXPECT_TRUE(Variant("true").ToBool());
    EXPECT_EQ(Variant("2026-01-02").ToDate(), Date::FromParts(2026, 1, 2));
    struct Bad {
        Variant v;
        // Text that is no number and Null are type mismatches, 13. 3e9 is past the 32-bit limit of
        // 2147483647 and 40000 past the 16-bit limit of 32767, both overflow, 6.
        int number;
    } bad[] = {
        {Variant("abc"), 13}, {Variant(3e9), 6}, {Variant(40000), 6}, {Variant(NullValue{}), 13}};
    for (const Bad& b : bad) {
        try {
            // Only 40000 is held as vbLong, so it alone is narrowed to 16 bits; the others go
            // through ToLong.
            b.v.Type() == vbLong ? (void)b.v.ToInteger() : (void)b.v.ToLong();
            FAIL() << b.v.ToText();
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), b.number);
        }
    }
}

TEST(Currency, TextAndRounding) {
    // 1.23455 is 12345.5 ten-thousandths, and the even neighbour is 12346.
    EXPECT_EQ(Currency::FromDouble(1.23455).Raw(), 12346);
    EXPECT_EQ(Currency::FromDouble(0.00005).Raw(), 0);  // halves to even
    EXPECT_EQ(Currency::FromRaw(-1).ToText(), "-0.0001");
    // The lowest raw value has no positive counterpart in int64_t, so its digits cannot come from
    // simply negating it.
    EXPECT_EQ(Currency::FromRaw(INT64_MIN).ToText(), "-922337203685477.5808");
    // INT64_MAX has more significant bits than a double holds, so the text must be parsed without
    // passing through one.
    for (int64_t raw : {int64_t{0}, int64_t{-15000}, int64_t{12345678901234}, INT64_MAX}) {
        Currency c;
        ASSERT_TRUE(Currency::TryParse(Currency::FromRaw(raw).ToText(), c));
        EXPECT_EQ(c.Raw(), raw);
    }
    Currency c;
    EXPECT_FALSE(Currency::TryParse("1.2.3", c));
    EXPECT_THROW(Currency::FromDouble(1e300), Error);
}

}  // namespace
}  // namespace brisvel
