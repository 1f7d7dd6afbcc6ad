// Text helpers: UTF-8 code points, case, trimming and C-locale numbers.
#include <gtest/gtest.h>

#include <clocale>

#include "common/Text.h"

namespace brisvel {
namespace {

TEST(Text, Utf8CodePoints) {
    // C3 A9 is the two-byte form of U+00E9 and E2 82 AC the three-byte form of U+20AC.
    EXPECT_EQ(DecodeUtf8("a\xC3\xA9\xE2\x82\xAC"), U"a\u00E9\u20AC");
    EXPECT_EQ(EncodeUtf8(U"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // The literal is split because a hex escape takes every hex digit that follows, and the letter
    // a is one.
    EXPECT_EQ(DecodeUtf8("\xFF"
                         "a\xC3"),
              U"\uFFFDa\uFFFD");  // malformed bytes, cut sequence
    EXPECT_EQ(CharCount("R\xC3\xA9nee"), 5u);
    // Positions count code points from zero: start 1 skips the R, and two characters take three
    // bytes.
    EXPECT_EQ(CharMid("R\xC3\xA9nee", 1, 2), "\xC3\xA9n");
    // A count past the end gives the whole text.
    EXPECT_EQ(CharLeft("ab", 5), "ab");
}

TEST(Text, CaseIgnoresLocaleOfProcess) {
    EXPECT_EQ(UpperCase("Ren\xC3\xA9"
                        "e abc"),
              "REN\xC3\x89"
              "E ABC");
    EXPECT_EQ(LowerCase("MyApp"), "myapp");
    EXPECT_TRUE(EqualsNoCase("AppId", "APPID"));
    EXPECT_FALSE(EqualsNoCase("AppId", "AppIds"));
}

TEST(Text, TrimAndSplit) {
    EXPECT_EQ(Trim(" \t a b \t"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
    // Empty text still yields one field, just as the gap between two commas does.
    EXPECT_EQ(Split("", ","), (std::vector<std::string>{""}));
}

TEST(Text, NumbersInCLocaleRoundTrip) {
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // a comma locale must not change anything
    for (double v : {0.0, 1.5, -2.0, 0.1, 1e300, 123456789.125, -0.000001}) {
        double back = 0;
        ASSERT_TRUE(ParseNumber(FormatNumber(v), back)) << FormatNumber(v);
        // The comparison is exact, so the text must carry enough digits to restore the same
        // double, even for 0.1.
        EXPECT_EQ(back, v);
    }
    EXPECT_EQ(FormatNumber(1.5), "1.5");
    EXPECT_EQ(FormatNumber(-2), "-2");
    double d;
    EXPECT_FALSE(ParseNumber("1,5", d));
    EXPECT_FALSE(ParseNumber("", d));
    EXPECT_FALSE(ParseNumber("12x", d));
    int64_t i;
    EXPECT_TRUE(ParseInteger("+42", i));
    EXPECT_EQ(i, 42);
    // The locale belongs to the whole process, so it is set back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace brisvel
