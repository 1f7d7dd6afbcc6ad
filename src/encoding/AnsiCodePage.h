// The system's single-byte "ANSI" code page, Windows-1252: the one place that converts to and
// from it. A character the code page lacks becomes "?".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brisvel::AnsiCodePage {

constexpr uint8_t kMissing = '?';

// The Windows-1252 code of a code point, or kMissing when the code page has none.
uint8_t FromCodePoint(char32_t codePoint);
// True when the code page has the code point.
bool Has(char32_t codePoint);
// The code point of a Windows-1252 byte. The five unassigned bytes (81, 8D, 8F, 90, 9D) map to
// the control characters of the same number, so every byte round-trips.
char32_t ToCodePoint(uint8_t code);

// A UTF-8 text as Windows-1252 bytes, and back.
std::string Encode(std::string_view utf8);
std::string Decode(std::string_view bytes);

}  // namespace brisvel::AnsiCodePage
