// PDBUtils: unsigned conversions with their rounding and overflows, Palm dates and ids, UTF-8.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "brisvel/Error.h"
#include "brisvel/PDBUtils.h"

namespace brisvel {
namespace {

using Bytes = std::vector<uint8_t>;

// Passes when op raises an Error numbered errOverflow. Another Error fails on its number, and an
// exception of another type isn't caught here and fails the test.
void ExpectOverflow(const std::function<void()>& op) {
    try {
        op();
        ADD_FAILURE() << "no error raised";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), errOverflow) << e.Description();
    }
}

TEST(PDBUtils, UnsignedToLong) {
    const struct {
        double value;
        int32_t expected;
    } rows[] = {
        {0, 0},
        {2.5, 2},  // halves to even
        {3.5, 4},
        {2147483647, 2147483647},
        {2147483647.4, 2147483647},
        {2147483648.0, -2147483647 - 1},
        {4294967295.0, -1},
        {4294967294.5, -2},
    };
    // From 2147483648 up the result wraps by 4294967296: 4294967295 becomes -1, and 4294967294.5
    // first rounds to the even 4294967294, then gives -2.
    for (const auto& row : rows)
        EXPECT_EQ(PDBUtils::UnsignedToLong(row.value), row.expected) << row.value;
    // The range is judged on both sides of the rounding: -0.1 is refused although it would round
    // to 0, and 4294967295.5 because it rounds to the even 4294967296.
    for (double bad : {-0.1, -1.0, 4294967296.0, 4294967295.5, std::nan("")})
        ExpectOverflow([&] { PDBUtils::UnsignedToLong(bad); });
    EXPECT_EQ(PDBUtils::LongToUnsigned(-1), 4294967295.0);
    EXPECT_EQ(PDBUtils::LongToUnsigned(-2147483647 - 1), 2147483648.0);
    EXPECT_EQ(PDBUtils::LongToUnsigned(7), 7.0);
}

TEST(PDBUtils, UnsignedToInteger) {
    EXPECT_EQ(PDBUtils::UnsignedToInteger(65535), -1);
    EXPECT_EQ(PDBUtils::UnsignedToInteger(32768), -32768);
    EXPECT_EQ(PDBUtils::UnsignedToInteger(32767), 32767);
    for (int32_t bad : {65536, -1}) ExpectOverflow([&] { PDBUtils::UnsignedToInteger(bad); });
    EXPECT_EQ(PDBUtils::IntegerToUnsigned(-1), 65535);
    EXPECT_EQ(PDBUtils::IntegerToUnsigned(12), 12);
}

TEST(PDBUtils, PalmDates) {
    const Date epoch = Date::FromParts(1904, 1, 1);
    EXPECT_EQ(epoch.Value(), Date::kPalmEpoch);
    EXPECT_EQ(PDBUtils::DateToPalmLong(epoch), 0);
    // The 18 hours are dropped: one whole day is 86400 seconds.
    EXPECT_EQ(PDBUtils::DateToPalmLong(Date::FromParts(1904, 1, 2, 18)), 86400);
    // The last day that fits in 32 unsigned bits of seconds, and the day after it.
    EXPECT_EQ(PDBUtils::DateToPalmLong(Date(Date::kPalmEpoch + 49710)), -23296);
    // Day 49710 is 4294944000 seconds, stored as that minus 4294967296, or -23296. Day 49711 would
    // need 4295030400 and no longer fits.
    ExpectOverflow([] { PDBUtils::DateToPalmLong(Date(Date::kPalmEpoch + 49711)); });
    ExpectOverflow([] { PDBUtils::DateToPalmLong(Date::FromParts(1903, 12, 31, 23, 59, 59)); });

    // Days are rounded with halves to even, so 1.5 and 2.5 both give day 2.
    EXPECT_EQ(PDBUtils::PalmLongToDate(129600), Date::FromParts(1904, 1, 3));     // 1.5 days
    EXPECT_EQ(PDBUtils::PalmLongToDate(216000), Date::FromParts(1904, 1, 3));     // 2.5 days
    EXPECT_EQ(PDBUtils::PalmLongToDate(-23296), Date(Date::kPalmEpoch + 49710));  // unsigned
    const Date d = Date::FromParts(2024, 2, 29, 13, 45, 10);
    // The afternoon time is cut before the seconds are made, so the way back meets a whole number
    // of days and can't round up to 1 March.
    EXPECT_EQ(PDBUtils::PalmLongToDate(PDBUtils::DateToPalmLong(d)), Date::FromParts(2024, 2, 29));
}

TEST(PDBUtils, PalmIds) {
    EXPECT_EQ(PDBUtils::PalmIDtoLong("DATA"), 1145132097);
    EXPECT_EQ(PDBUtils::PalmLongtoId(1145132097), "DATA");
    EXPECT_EQ(PDBUtils::PalmIDtoLong("DAT"), 0);
    EXPECT_EQ(PDBUtils::PalmIDtoLong("DATAB"), 0);
    EXPECT_EQ(PDBUtils::PalmIDtoLong("a\xC3\xA9zz"), 0x61E97A7A);  // é counts as one character
    EXPECT_EQ(PDBUtils::PalmLongtoId(0x61E97A7A), "a\xC3\xA9zz");
    // With é in front the top byte is 0xE9, which puts the value above the largest int32_t. That
    // is an overflow, not a negative id.
    ExpectOverflow([] {
        // The literal is split because "abc" would otherwise be read as more hex digits of the
        // escape.
        PDBUtils::PalmIDtoLong(
            "\xC3\xA9"
            "abc");
    });
}

TEST(PDBUtils, Utf8OfOneCode) {
    const struct {
        int32_t code;
        Bytes bytes;
    } rows[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0xC2, 0x80}},
        {233, {0xC3, 0xA9}},
        {2047, {0xDF, 0xBF}},
        {2048, {0xE0, 0xA0, 0x80}},
        {8364, {0xE2, 0x82, 0xAC}},
        {65535, {0xEF, 0xBF, 0xBF}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PDBUtils::ToUTF8(row.code), row.bytes) << row.code;
        EXPECT_EQ(PDBUtils::ToUTF16(row.bytes), row.code) << row.code;
    }
    EXPECT_EQ(PDBUtils::ToUTF8(65536 + 8364), (Bytes{0xE2, 0x82, 0xAC}));  // high bits lost
    ExpectOverflow([] { PDBUtils::ToUTF8(-1); });
    EXPECT_EQ(PDBUtils::ToUTF16({}), 0);
    // A four-byte sequence has no 16-bit code and gives 0, as empty input does.
    EXPECT_EQ(PDBUtils::ToUTF16({0xF0, 0x9F, 0x98, 0x80}), 0);

    // The count goes by the ANSI code, not by the bytes passed in: "a" counts one and é (233) two.
    EXPECT_EQ(PDBUtils::UTF8Length("a\xC3\xA9"), 3);     // aé
    EXPECT_EQ(PDBUtils::UTF8Length("\xE2\x82\xAC"), 1);  // €, ANSI 128
    EXPECT_EQ(PDBUtils::UTF8Length("\xC5\xA0"), 2);      // Š, ANSI 138
    EXPECT_EQ(PDBUtils::UTF8Length("\xE4\xB8\xAD"), 1);  // 中 becomes "?"
}

}  // namespace
}  // namespace brisvel
