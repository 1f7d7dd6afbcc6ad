// Splits an INI file's bytes into lines in the file's own form and converts their texts to and
// from UTF-8; the code page itself is converted by AnsiCodePage.
#include "files/IniText.h"

#include <cstdint>

#include "common/Text.h"
#include "encoding/AnsiCodePage.h"

namespace brisvel::IniText {
namespace {

// Turns the bytes of an INI file into lines of UTF-8 text and turns such text back into the file's
// form. Parse picks the form from the byte order mark, strips the mark, and looks for line endings
// in code units rather than bytes, so that a UTF-16 unit that merely contains the byte 0x0A does
// not end a line. Each line carries its decoded text, its ending and its raw bytes. Encode adds no
// mark; that comes separately from Mark.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

bool IsUtf16(Form form) {
    return form == Form::Utf16LE || form == Form::Utf16BE;
}

Form Detect(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Mark)) return Form::Utf8;
    if (bytes.starts_with(kUtf16LEMark)) return Form::Utf16LE;
    if (bytes.starts_with(kUtf16BEMark)) return Form::Utf16BE;
    return Form::Ansi;
}

// The code units of the text after the mark: bytes, or 16-bit units in the form's byte order.
class Units {
  public:
    Units(std::string_view bytes, Form form)
        : bytes_(bytes), width_(IsUtf16(form) ? 2 : 1), big_(form == Form::Utf16BE) {}
    size_t Size() const { return bytes_.size() / width_; }
    char16_t operator[](size_t i) const {
        // Going through uint8_t keeps bytes from 0x80 up from being sign-extended into units such
        // as 0xFFE9.
        if (width_ == 1) return static_cast<uint8_t>(bytes_[i]);
        const auto a = static_cast<uint8_t>(bytes_[2 * i]),
                   b = static_cast<uint8_t>(bytes_[2 * i + 1]);
        // Bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
        return static_cast<char16_t>(big_ ? (a << 8) | b : (b << 8) | a);
    }
    std::string_view Slice(size_t from, size_t count) const {
        return bytes_.substr(from * width_, count * width_);
    }
    // Views other bytes with this object's width and byte order, so a line's slice can be decoded
    // like the whole text.
    Units Of(std::string_view bytes) const { return Units(bytes, width_, big_); }

  private:
    Units(std::string_view bytes, size_t width, bool big)
        : bytes_(bytes), width_(width), big_(big) {}
    std::string_view bytes_;
    size_t width_;
    bool big_;
};

std::string DecodeUtf16(const Units& units) {
    std::string out;
    for (size_t i = 0; i < units.Size(); ++i) {
        const char16_t unit = units[i];
        const bool high = unit >= 0xD800 && unit < 0xDC00, low = unit >= 0xDC00 && unit < 0xE000;
        if (high && i + 1 < units.Size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // A surrogate pair becomes one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra step of i skips the low half.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            // A surrogate without its partner cannot be written as UTF-8, so the text alone would
            // not restore the original bytes.
            AppendUtf8(out, high || low ? U'\uFFFD' : char32_t{unit});
        }
    }
    return out;
}

std::string Decode(std::string_view raw, const Units& units, Form form) {
    if (form == Form::Ansi) return AnsiCodePage::Decode(raw);
    if (form == Form::Utf8) return std::string(raw);
    return DecodeUtf16(units.Of(raw));
}

void AppendUnit(std::string& out, char32_t unit, bool big) {
    const auto hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    out += big ? hi : lo;
    out += big ? lo : hi;
}

}  // namespace

std::string_view Mark(Form form) {
    switch (form) {
        case Form::Utf8:
            return kUtf8Mark;
        case Form::Utf16LE:
            return kUtf16LEMark;
        case Form::Utf16BE:
            return kUtf16BEMark;
        case Form::Ansi:
            break;
    }
    return {};
}

Parsed Parse(std::string_view bytes) {
    Parsed parsed;
    parsed.form = Detect(bytes);
    bytes.remove_prefix(Mark(parsed.form).size());
    // Cutting an odd last byte off into the tail leaves whole 16-bit units, and the byte is not
    // lost.
    if (IsUtf16(parsed.form) && bytes.size() % 2 != 0) {
        parsed.tail = std::string(bytes.substr(bytes.size() - 1));
        bytes.remove_suffix(1);
    }
    const Units units(bytes, parsed.form);
    const size_t size = units.Size();
    // The loop always advances, by the text, the ending or both. For "a\r\nb" the first line has
    // end 1 and a two-unit ending, so the next starts at 3. Text that stops right after an ending
    // yields no extra empty line.
    for (size_t start = 0; start < size;) {
        size_t end = start;
        while (end < size && units[end] != u'\r' && units[end] != u'\n') ++end;
        std::string ending;
        if (end < size) ending = units[end] == u'\n' ? "\n" : "\r";
        // CR LF must be taken as one ending, or the LF would start a blank line of its own.
        if (ending == "\r" && end + 1 < size && units[end + 1] == u'\n') ending = "\r\n";
        const std::string_view raw = units.Slice(start, end - start);
        parsed.lines.push_back({Decode(raw, units, parsed.form), ending, std::string(raw)});
        start = end + ending.size();
    }
    return parsed;
}

std::string Encode(std::string_view utf8, Form form) {
    if (form == Form::Ansi) return AnsiCodePage::Encode(utf8);
    if (form == Form::Utf8) return std::string(utf8);
    const bool big = form == Form::Utf16BE;
    std::string out;
    for (char32_t c : DecodeUtf8(utf8)) {
        if (c < 0x10000) {
            AppendUnit(out, c, big);
            continue;
        }
        // The reverse of the pairing in DecodeUtf16: 0x1F600 less 0x10000 is 0xF600, whose upper
        // bits 0x3D give D83D and lower ten bits 0x200 give DE00.
        AppendUnit(out, 0xD800 + ((c - 0x10000) >> 10), big);
        AppendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), big);
    }
    return out;
}

}  // namespace brisvel::IniText
