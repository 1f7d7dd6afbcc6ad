// UTF-16 through the code points of our UTF-8 helpers.
#include "platform/rapi/Utf16Text.h"

#include "brisvel/Utf8Text.h"

namespace brisvel::rapi {

// Both directions pass through whole code points: the UTF-8 helpers handle the bytes, and
// surrogate pairs are split and joined here.
std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    for (char32_t c : DecodeUtf8(utf8)) {
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // U+1F600 leaves 0xF600: its upper bits 0x3D give 0xD83D, its low ten bits 0x200 give
            // 0xDE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

std::string FromUtf16(std::u16string_view utf16) {
    std::u32string points;
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        bool high = c >= 0xD800 && c < 0xDC00;
        if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000) {
            // The increment consumes the low half too, so the loop does not meet it again as a
            // lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        points += c;
    }
    return EncodeUtf8(points);
}

}  // namespace brisvel::rapi
