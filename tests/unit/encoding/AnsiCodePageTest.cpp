// The Windows-1252 code page: every byte round-trips, missing characters become "?".
#include <gtest/gtest.h>

#include "encoding/AnsiCodePage.h"

namespace brisvel {
namespace {

// The first loop takes each byte alone through the code point functions; the rest sends all 256
// through the text functions in one string.
TEST(AnsiCodePage, EveryByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        char32_t cp = AnsiCodePage::ToCodePoint(static_cast<uint8_t>(b));
        EXPECT_EQ(AnsiCodePage::FromCodePoint(cp), b) << b;
    }
    // std::string counts its bytes, so the zero at index 0 does not end the text.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(AnsiCodePage::Encode(AnsiCodePage::Decode(all)), all);
}

TEST(AnsiCodePage, KnownCharacters) {
    EXPECT_EQ(AnsiCodePage::FromCodePoint(U'\u20AC'), 0x80);  // euro sign
    EXPECT_EQ(AnsiCodePage::FromCodePoint(U'\u0160'), 0x8A);  // S caron
    EXPECT_EQ(AnsiCodePage::FromCodePoint(U'\u00E9'), 0xE9);
    EXPECT_EQ(AnsiCodePage::FromCodePoint(U'\u4E2D'), '?');
    EXPECT_FALSE(AnsiCodePage::Has(U'\u4E2D'));
    // The literal is split because a hex escape would take the "a" as another digit. Three UTF-8
    // bytes are one character, hence one "?".
    EXPECT_EQ(AnsiCodePage::Encode("\xE4\xB8\xAD"
                                   "a"),
              "?a");
    EXPECT_EQ(AnsiCodePage::Decode("\x8A"), "\xC5\xA0");
}

}  // namespace
}  // namespace brisvel
