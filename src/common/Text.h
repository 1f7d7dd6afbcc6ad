// Text helpers: UTF-8 text as Unicode code points, case rules (brisvel/Utf8Text.h, which conduits
// see too), trimming and C-locale numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "brisvel/Utf8Text.h"

namespace brisvel {

void AppendUtf8(std::string& out, char32_t codePoint);
// True when every byte is below 0x80 (the same text in UTF-8 and in the ANSI code page).
bool IsAscii(std::string_view text);
// The text as a JSON string, quotes included (control characters as \u escapes).
std::string JsonQuoted(std::string_view text);
// The first n characters, and the characters from index `from` (0-based) on.
std::string CharLeft(std::string_view text, size_t n);
std::string CharMid(std::string_view text, size_t from, size_t n = std::string::npos);

// Blanks (spaces and tabs) removed at both ends, or at one.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// A whole text read as a number in the C locale ("1.5", "-2", "1e3"); false when it is not one.
bool ParseNumber(std::string_view text, double& out);
bool ParseInteger(std::string_view text, int64_t& out);
// The shortest C-locale text that reads back as the same double ("1.5", "-2", "0.1").
std::string FormatNumber(double value);

// Splits on every occurrence of the separator; an empty text gives one empty piece.
std::vector<std::string> Split(std::string_view text, std::string_view separator);

}  // namespace brisvel
