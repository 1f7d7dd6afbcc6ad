// Windows-1252 conversion tables.
#include "encoding/AnsiCodePage.h"

#include "common/Text.h"

namespace brisvel::AnsiCodePage {
namespace {

// Code points of the bytes 80 to 9F; the rest of the page is Latin-1.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char32_t ToCodePoint(uint8_t code) {
    // Byte 0x80 reads entry 0 and gives 0x20AC, while 0xA0 is past the table and stays 0xA0.
    return code >= 0x80 && code < 0xA0 ? kHigh[code - 0x80] : static_cast<char32_t>(code);
}

// Tells a real "?" from a replaced character, which the result of FromCodePoint alone cannot.
bool Has(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return true;
    for (char32_t c : kHigh)
        if (c == cp) return true;
    return false;
}

uint8_t FromCodePoint(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<uint8_t>(cp);
    // The table position gives the byte: 0x0178 is found at 31 and becomes 0x9F.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp) return static_cast<uint8_t>(0x80 + i);
    return kMissing;
}

std::string Encode(std::string_view utf8) {
    std::string out;
    // Each character becomes one byte, so valid UTF-8 never needs more room than this.
    out.reserve(utf8.size());
    for (char32_t cp : DecodeUtf8(utf8)) out.push_back(static_cast<char>(FromCodePoint(cp)));
    return out;
}

std::string Decode(std::string_view bytes) {
    std::string out;
    // Only a starting size, since byte 0x80 alone grows to three UTF-8 bytes.
    out.reserve(bytes.size());
    for (char b : bytes) AppendUtf8(out, ToCodePoint(static_cast<uint8_t>(b)));
    return out;
}

}  // namespace brisvel::AnsiCodePage
