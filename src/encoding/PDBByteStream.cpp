// PDBByteStream: the array itself and its text operations; the numbers are inline in the header.
// Characters become single bytes through the ANSI code page (Windows-1252), where every character
// has a one-byte code or becomes "?", so no character ever needs a double-byte code here.
#include "brisvel/PDBByteStream.h"

#include <algorithm>
#include <cstring>

#include "brisvel/Error.h"
#include "brisvel/PDBUtils.h"
#include "common/Text.h"
#include "encoding/AnsiCodePage.h"

namespace brisvel {

namespace {

constexpr const char* kSource = "PDBByteStream";
// The text operations count characters and positions in signed 16-bit numbers.
constexpr int32_t kTextLimit = 32768;
// Lead bytes of the UTF-8 sequences that ByteToString decodes.
// The room a stream takes when it first grows, enough for a typical record.
constexpr size_t kFirstReserve = 64;
constexpr uint8_t kLeadTwo = 0xC2, kLeadTwoLast = 0xDF, kLeadThree = 0xE0;

void RaiseTextOverflow(const char* what, int64_t value) {
    Raise(errOverflow, kSource,
          "Overflow: " + std::string(what) + " " + std::to_string(value) + " is 32768 or more");
}

void RaiseNegativeLength(int32_t iLength) {
    Raise(errSubscript, kSource,
          "Subscript out of range: field length " + std::to_string(iLength) + " is negative");
}

// The checks shared by the fixed-field operations.
void CheckFieldLength(int32_t iLength) {
    if (iLength < 0) RaiseNegativeLength(iLength);
    if (iLength >= kTextLimit) RaiseTextOverflow("field length", iLength);
}

// The character of a code read from a UTF-8 sequence. The writer puts ANSI codes above 128
// through UTF-8 as if they were code points, so a code below 256 is the ANSI code of the
// character; a larger one is the Unicode code point itself (text written by other programs).
char32_t DecodedCharacter(int32_t code) {
    if (code < 256) return AnsiCodePage::ToCodePoint(static_cast<uint8_t>(code));
    if (code >= 0xD800 && code <= 0xDFFF) return U'\uFFFD';  // a lone surrogate is no character
    return static_cast<char32_t>(code);
}

}  // namespace

void PDBByteStream::RaiseBeyondEnd(int64_t iOffSet, int64_t width) const {
    Raise(errSubscript, kSource,
          "Subscript out of range: " + std::to_string(width) + " byte(s) at offset " +
              std::to_string(iOffSet) + " of an array of " + std::to_string(size_));
}

void PDBByteStream::RaiseInt24Overflow(int32_t value) {
    Raise(errOverflow, kSource,
          "Overflow: " + std::to_string(value) + " is outside 0 to 16777215 (three bytes)");
}

void PDBByteStream::RaiseOffsetOverflow(int64_t highest) {
    Raise(errOverflow, kSource,
          "Overflow: highest index " + std::to_string(highest) + " does not fit in 32 bits");
}

void PDBByteStream::DatabaseFor(eDatabaseForType value) {
    databaseFor_ = value;
    if (value == dftPalmVFS) GlobalByteSwap(true);
}

uint8_t* PDBByteStream::RoomElsewhere(int32_t iOffSet, int32_t width, int64_t highest) {
    if (iOffSet < 0) RaiseBeyondEnd(iOffSet, width);
    if (highest > length()) {
        if (highest > INT32_MAX) RaiseOffsetOverflow(highest);
        const auto elements = static_cast<size_t>(highest) + 1;
        // Doubling keeps a writer that appends value after value to amortised constant time.
        if (elements > bytes_.size())
            bytes_.resize(std::max({elements, 2 * bytes_.size(), kFirstReserve}));
        size_ = elements;
        set_ = true;
    }
    if (static_cast<uint64_t>(iOffSet) + static_cast<uint64_t>(width) > size_)
        RaiseBeyondEnd(iOffSet, width);  // SetByte at offset 0 of an array without elements
    return bytes_.data() + iOffSet;
}

void PDBByteStream::RaiseReadError(int32_t iOffSet, int32_t width) const {
    const int64_t end = int64_t{iOffSet} + width;
    if (iOffSet < 0 || end > static_cast<int64_t>(size_)) RaiseBeyondEnd(iOffSet, width);
    RaiseOffsetOverflow(end);
}

std::vector<uint8_t> PDBByteStream::ByteArray() const {
    return Bytes();
}

void PDBByteStream::ByteArray(const std::vector<uint8_t>& bytes) {
    bytes_ = bytes;
    size_ = bytes_.size();
    set_ = true;
}

void PDBByteStream::ByteArray(std::vector<uint8_t>&& bytes) {
    bytes_ = std::move(bytes);
    size_ = bytes_.size();
    set_ = true;
}

void PDBByteStream::ByteArray(const Variant& bytes) {
    if (!bytes.Holds<std::vector<uint8_t>>())
        Raise(errTypeMismatch, kSource, "Type mismatch: ByteArray takes an array of bytes");
    ByteArray(bytes.Get<std::vector<uint8_t>>());
}

void PDBByteStream::Resize(int32_t iLength) {
    if (iLength < 1)
        Raise(errSubscript, kSource,
              "Subscript out of range: Resize to " + std::to_string(iLength) + " elements");
    const auto elements = static_cast<size_t>(iLength);
    if (elements < size_)  // the dropped elements join the reserve, which is all zeros
        std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(elements),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(size_), 0);
    if (elements > bytes_.size()) bytes_.resize(elements);
    size_ = elements;
    set_ = true;
}

void PDBByteStream::Clear() {
    bytes_.assign(1, 0);
    size_ = 1;
}

void PDBByteStream::StringToByte(const std::string& stString, int32_t& iOffSet) {
    const std::string ansi = AnsiCodePage::Encode(stString);
    if (static_cast<int64_t>(ansi.size()) >= kTextLimit)
        RaiseTextOverflow("text length", static_cast<int64_t>(ansi.size()));
    std::string out;
    out.reserve(ansi.size() + 1);
    for (char ch : ansi) {
        const auto c = static_cast<uint8_t>(ch);
        if (c <= 128 || !utf8Strings_) {
            out.push_back(ch);
        } else {
            for (uint8_t b : PDBUtils::ToUTF8(c)) out.push_back(static_cast<char>(b));
        }
    }
    out.push_back('\0');
    uint8_t* p = Room(iOffSet, static_cast<int32_t>(out.size()), true);
    std::memcpy(p, out.data(), out.size());
    iOffSet += static_cast<int32_t>(out.size());
}

void PDBByteStream::ByteToString(std::string& stString, int32_t& iOffSet) const {
    if (!set_) {
        stString.clear();
        return;
    }
    const auto size = static_cast<int64_t>(size_);
    if (iOffSet < 0) RaiseBeyondEnd(iOffSet, 1);
    if (iOffSet >= kTextLimit) RaiseTextOverflow("text position", iOffSet);
    if (iOffSet > size) RaiseBeyondEnd(iOffSet, 1);
    std::string text;
    int64_t i = iOffSet;
    for (;;) {
        if (i >= size) break;  // no zero byte: the text runs to the end of the array
        if (i >= kTextLimit) RaiseTextOverflow("text position", i);
        const uint8_t b = bytes_[static_cast<size_t>(i)];
        if (b == 0) {
            ++i;
            break;
        }
        int64_t width = 1;
        if (utf8Strings_ && b >= kLeadThree) width = 3;
        if (utf8Strings_ && b >= kLeadTwo && b <= kLeadTwoLast) width = 2;
        if (i + width > size) RaiseBeyondEnd(i, width);
        if (width == 1) {
            AppendUtf8(text, AnsiCodePage::ToCodePoint(b));
        } else {
            const auto first = bytes_.begin() + i;
            const int32_t code = PDBUtils::ToUTF16(std::vector<uint8_t>(first, first + width));
            AppendUtf8(text, DecodedCharacter(code));
        }
        i += width;
    }
    stString = std::move(text);
    iOffSet = static_cast<int32_t>(i);
}

void PDBByteStream::FixStringToByte(const std::string& stString, int32_t& iOffSet,
                                    int32_t iLength) {
    CheckFieldLength(iLength);
    std::string ansi = AnsiCodePage::Encode(stString);
    ansi.resize(static_cast<size_t>(iLength), '\0');  // cut, or padded with zeros
    uint8_t* p = Room(iOffSet, iLength, true);
    if (iLength > 0) std::memcpy(p, ansi.data(), ansi.size());
    iOffSet += iLength;
}

void PDBByteStream::ByteToFixString(std::string& stString, int32_t& iOffSet,
                                    int32_t iLength) const {
    CheckFieldLength(iLength);
    if (iOffSet < 0) RaiseBeyondEnd(iOffSet, iLength);
    // Bytes after a zero byte are not read, so a field cut short by the end of the array reads
    // without error as long as its text ends inside the array.
    std::string ansi;
    for (int64_t k = 0; k < iLength; ++k) {
        const int64_t at = iOffSet + k;
        if (at >= static_cast<int64_t>(size_)) RaiseBeyondEnd(iOffSet, iLength);
        const uint8_t b = bytes_[static_cast<size_t>(at)];
        if (b == 0) break;
        ansi.push_back(static_cast<char>(b));
    }
    stString = AnsiCodePage::Decode(ansi);
    iOffSet += iLength;
}

void PDBByteStream::CStringToByte(const std::string& stString, int32_t& iOffSet) {
    const int32_t n = static_cast<int32_t>(CharCount(stString));
    if (n >= kTextLimit) RaiseTextOverflow("text length", n);
    const int32_t header = n < 255 ? 1 : 3;
    if (int64_t{iOffSet} + header + n > INT32_MAX)
        RaiseOffsetOverflow(int64_t{iOffSet} + header + n);
    // Only the first step can fail from here on (a stream with no room for the length byte), and
    // it fails before it changes anything.
    int32_t at = iOffSet;
    if (n < 255) {
        SetByte(static_cast<uint8_t>(n), at);
    } else {
        SetByte(255, at);
        IntegerToByte(static_cast<int16_t>(n), at, false);
    }
    FixStringToByte(stString, at, n);
    iOffSet = at;
}

void PDBByteStream::ByteToCString(std::string& stString, int32_t& iOffSet) const {
    int32_t at = iOffSet;
    uint8_t b = 0;
    GetByte(b, at);
    int32_t n = b;
    if (b == 255) {
        int16_t counted = 0;
        ByteToInteger(counted, at, false);
        n = counted;
    }
    ByteToFixString(stString, at, n);
    iOffSet = at;
}

}  // namespace brisvel
