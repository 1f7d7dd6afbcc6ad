// Checked block reads and the block text routines of the AppForge definition.
#include "appforge/AppforgeBlockText.h"

#include <algorithm>

#include "brisvel/ByteOrder.h"
#include "encoding/AnsiCodePage.h"

namespace brisvel::appforge {

namespace {

// Strips spaces only; tabs and other blanks stay. A text of nothing but spaces gives "", and past
// that test the second search is sure to find a character.
std::string TrimSpaces(std::string text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string DecodeText(const uint8_t* begin, const uint8_t* end) {
    // Without a 0 byte the search gives end, so the whole range is the text.
    const uint8_t* zero = std::find(begin, end, uint8_t{0});
    return TrimSpaces(AnsiCodePage::Decode(
        std::string_view(reinterpret_cast<const char*>(begin), static_cast<size_t>(zero - begin))));
}

}  // namespace

// Compares by subtraction because at + count could wrap around; the first test keeps the
// subtraction from going below zero. In a block of 10 bytes, offset 8 with count 2 passes and with
// count 3 throws.
void BlockReader::Need(size_t at, size_t count) const {
    if (at > bytes_.size() || count > bytes_.size() - at)
        throw BadBlock("offset " + std::to_string(at) + " + " + std::to_string(count) +
                       " beyond the block of " + std::to_string(bytes_.size()) + " bytes");
}

uint8_t BlockReader::U8(size_t at) const {
    Need(at, 1);
    return bytes_[at];
}

size_t BlockReader::U16(size_t at) const {
    Need(at, 2);
    return byteorder::LoadBig16(bytes_.data() + at);
}

size_t BlockReader::Position(size_t at) const {
    size_t value = U16(at);
    // The bytes 7F FF give 32767 and pass; 80 00 give 32768 and throw.
    if (value > 32767)
        throw BadBlock("position " + std::to_string(value) + " at offset " + std::to_string(at) +
                       " above 32767");
    return value;
}

std::string BlockReader::FixedText(size_t at, size_t length) const {
    // The whole field must lie inside the block, even when its text ends early.
    Need(at, length);
    return DecodeText(bytes_.data() + at, bytes_.data() + at + length);
}

std::string BlockReader::Text(size_t at) const {
    // Refuses a start at the very end of the block, which would otherwise read as an empty text.
    Need(at, 1);
    return DecodeText(bytes_.data() + at, bytes_.data() + bytes_.size());
}

std::string EncodeBlockText(std::string_view text) {
    return AnsiCodePage::Encode(text);
}

// The caller must have sized bytes to at least at + length. A text of length bytes or more is cut
// and gets no 0 byte, which FixedText accepts.
void PutFixedText(std::vector<uint8_t>& bytes, size_t at, size_t length, std::string_view encoded) {
    for (size_t k = 0; k < length; ++k)
        bytes[at + k] = k < encoded.size() ? static_cast<uint8_t>(encoded[k]) : 0;
}

// Does not grow the vector: encoded.size() + 1 bytes must exist from at on. Three bytes written at
// 10 put the 0 at 13 and return 14, where the next text can go.
size_t PutText(std::vector<uint8_t>& bytes, size_t at, std::string_view encoded) {
    std::copy(encoded.begin(), encoded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    at += encoded.size();
    bytes[at] = 0;
    return at + 1;
}

}  // namespace brisvel::appforge
