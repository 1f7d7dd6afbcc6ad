// Text helpers over UTF-8: code points, case mapping, trimming and C-locale numbers.
#include "common/Text.h"

#include <cstring>

#include <locale.h>
#include <charconv>
#include <clocale>
#include <cwctype>
#include <system_error>

namespace brisvel {

// Turns UTF-8 into code points and back, and builds character counting, slicing and non-ASCII case
// conversion on that round trip. The decoder accepts malformed input and puts U+FFFD in its place,
// so text that passes through it comes back with the bad bytes replaced. ASCII text skips decoding
// in case conversion, while the JSON, trimming, splitting and number helpers work on bytes
// directly. The case locale, created on first use, is the one piece of shared state. The number
// parsers report failure by returning false and write their result only on success.
std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80 ? 0 : b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : -1;
        // Bytes from 0xF8 up also pass the 0xE0 test above and would count as leads of three-byte
        // sequences; this makes them invalid.
        if (b >= 0xF8) extra = -1;
        char32_t cp = extra == 0   ? b
                      : extra == 1 ? (b & 0x1F)
                      : extra == 2 ? (b & 0x0F)
                                   : (b & 0x07);
        // The last continuation byte must lie inside the text, so the loop below cannot read past
        // the end. The 1 added for a single byte just keeps the test true.
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size() + (extra == 0);
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Only one byte is skipped, so decoding resumes right behind it: a text cut off after E2
        // 82 gives two U+FFFD, and an intact character following a bad byte survives.
        if (!ok || cp > 0x10FFFF) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// The lead byte's top bits give the sequence length and each later byte carries six bits: U+20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string EncodeUtf8(std::u32string_view codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (char32_t cp : codePoints) AppendUtf8(out, cp);
    return out;
}

size_t CharCount(std::string_view text) {
    return DecodeUtf8(text).size();
}

std::string CharLeft(std::string_view text, size_t n) {
    return CharMid(text, 0, n);
}

std::string CharMid(std::string_view text, size_t from, size_t n) {
    std::u32string cps = DecodeUtf8(text);
    // substr throws for a start past the end, hence this test. A count that is too large is merely
    // cut, which lets npos mean the rest.
    if (from >= cps.size()) return {};
    return EncodeUtf8(std::u32string_view(cps).substr(from, n));
}

namespace {

// The C.UTF-8 locale gives the Unicode simple case mapping through towupper_l.
locale_t CaseLocale() {
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc;
}

}  // namespace

char32_t UpperChar(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
    // If the locale could not be created, characters outside ASCII are returned unchanged.
    locale_t loc = CaseLocale();
    return loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc)) : c;
}

char32_t LowerChar(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    locale_t loc = CaseLocale();
    return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}

// Eight bytes at a time, then the rest.
std::string JsonQuoted(std::string_view text) {
    std::string out = "\"";
    // Read as unsigned, the bytes of multi-byte characters are not below 0x20, so they are copied
    // as they are.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static constexpr char kDigits[] = "0123456789abcdef";
            // The two digits are the byte's high and low halves: 0x1F is written with the digits 1
            // and f.
            out += "\\u00";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

bool IsAscii(std::string_view text) {
    size_t i = 0;
    // i stays at or below the size, so the unsigned subtraction cannot wrap. The mask tests the
    // top bit of eight bytes together, and memcpy allows any alignment.
    for (; text.size() - i >= 8; i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if ((word & 0x8080808080808080u) != 0) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

std::string UpperCase(std::string_view text) {
    if (IsAscii(text)) {
        std::string upper(text);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return upper;
    }
    // Each code point maps to exactly one, so the character count stays the same, but the byte
    // length may change.
    std::u32string cps = DecodeUtf8(text);
    for (char32_t& c : cps) c = UpperChar(c);
    return EncodeUtf8(cps);
}

std::string LowerCase(std::string_view text) {
    if (IsAscii(text)) {
        std::string lower(text);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return lower;
    }
    std::u32string cps = DecodeUtf8(text);
    for (char32_t& c : cps) c = LowerChar(c);
    return EncodeUtf8(cps);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && a == b) return true;
    // Different byte lengths don't prove a difference, because upper-casing can change how many
    // bytes a letter takes.
    return UpperCase(a) == UpperCase(b);
}

std::string TrimLeft(std::string_view text) {
    size_t start = text.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string TrimRight(std::string_view text) {
    size_t end = text.find_last_not_of(" \t");
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string Trim(std::string_view text) {
    return TrimRight(TrimLeft(text));
}

bool ParseNumber(std::string_view text, double& out) {
    if (text.empty()) return false;
    // from_chars refuses a leading plus sign, so it is removed first. A lone "+" leaves nothing to
    // parse and fails below.
    if (text.front() == '+') text.remove_prefix(1);
    double value;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must also reach the end of the text: "1.5x" stops at the x and is refused. Blanks
    // are not skipped, so callers trim first.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

bool ParseInteger(std::string_view text, int64_t& out) {
    if (text.empty()) return false;
    if (text.front() == '+') text.remove_prefix(1);
    int64_t value;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Fails on a value outside 64 bits, and on "1.5", where parsing stops at the point.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

std::string FormatNumber(double value) {
    char buffer[64];
    // Without a format argument, to_chars picks the shorter of the plain and exponent forms, so
    // 1e21 gives "1e+21".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    // An empty separator would be found at every start without moving it, and the loop would not
    // end; the whole text is returned as one piece instead.
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // start may equal the size here, which substr allows, so a trailing separator yields a
            // last empty piece: "a,,b," gives "a", "", "b" and "".
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

}  // namespace brisvel
