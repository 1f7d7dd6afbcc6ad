// OLE dates: calendar parts, the time line below zero, clock conversions and the text form.
#include <gtest/gtest.h>

#include "brisvel/Date.h"
#include "brisvel/Error.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

TEST(Date, KnownSerialsAndParts) {
    struct Case {
        double serial;
        DateParts parts;
    } cases[] = {
        {0.0, {1899, 12, 30, 0, 0, 0}},
        {1462.0, {1904, 1, 1, 0, 0, 0}},
        {25569.5, {1970, 1, 1, 12, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0}},  // the fraction counts forward from midnight
        {-0.5, {1899, 12, 30, 12, 0, 0}},
        {2958465.0, {9999, 12, 31, 0, 0, 0}},
    };
    // Each serial is read into parts and the parts are turned back into a serial, so both
    // directions must agree on the same day count.
    for (const Case& c : cases) {
        EXPECT_EQ(Date(c.serial).Parts(), c.parts) << c.serial;
        // Between -1 and 1 the sign carries no day: -0.5 and 0.5 both mean noon on 1899-12-30.
        // FromParts gives the positive form, so that one case cannot return its own serial.
        EXPECT_DOUBLE_EQ(Date::FromParts(c.parts).Value(), c.serial == -0.5 ? 0.5 : c.serial);
    }
}

TEST(Date, LinearDaysAreMonotonic) {
    EXPECT_LT(Date(-1.0), Date(-1.25));   // 06:00 on the 29th is after its midnight
    EXPECT_LT(Date(-1.25), Date(-1.75));  // and before 18:00
    EXPECT_LT(Date(-1.75), Date(0.0));
    EXPECT_DOUBLE_EQ(Date::FromLinearDays(Date(-1.25).LinearDays()).Value(), -1.25);
}

TEST(Date, InvalidPartsRaise5) {
    // One bad field each: 29 February in a common year, a two-digit year, which is not widened to
    // a century, month 13 and hour 24.
    for (auto p : {DateParts{2023, 2, 29}, DateParts{99, 1, 1}, DateParts{2000, 13, 1},
                   DateParts{2000, 1, 1, 24}}) {
        try {
            Date::FromParts(p);
            FAIL() << p.Year << "-" << p.Month << "-" << p.Day;
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), 5);
        }
    }
}

TEST(Date, TextFormRoundTrips) {
    Date d = Date::FromParts(2026, 12, 18, 14, 5, 9);
    EXPECT_EQ(d.ToText(), "2026-12-18 14:05:09");
    EXPECT_EQ(Date::Parse(d.ToText()), d);
    EXPECT_EQ(Date::Parse("2026-12-18"), Date::FromParts(2026, 12, 18));
    // A bare number is taken as a serial, so 0 is the zero day and 1462.5 is noon on 1904-01-01.
    EXPECT_EQ(Date::Parse("0").ToText(), "1899-12-30 00:00:00");
    EXPECT_EQ(Date::Parse("1462.5"), Date::FromParts(1904, 1, 1, 12));
    Date out;
    for (const char* bad : {"", "yesterday", "2026-02-30", "2026-12-18 x", "1.5.2"})
        EXPECT_FALSE(Date::TryParse(bad, out)) << bad;
    EXPECT_THROW(Date::Parse("nope"), Error);
}

TEST(Date, ClockConversions) {
    EXPECT_EQ(Date::FromUnixUtc(0).ToText(), "1970-01-01 00:00:00");
    EXPECT_EQ(Date::FromUnixUtc(86400 + 3661).ToUnixUtc(), 86400 + 3661);
    test::ScopedEnv tz("TZ", "EST5");  // five hours behind UTC, no summer time
    // The C library keeps the zone it last read, so the new TZ value must be loaded before any
    // local conversion.
    tzset();
    Date local = Date::FromParts(2020, 6, 1, 10, 0, 0);
    EXPECT_EQ(local.LocalToUtc().ToText(), "2020-06-01 15:00:00");
    EXPECT_EQ(local.LocalToUtc().UtcToLocal(), local);
    EXPECT_EQ(Date::FromUnixLocal(local.ToUnixLocal()), local);
}

}  // namespace
}  // namespace brisvel
