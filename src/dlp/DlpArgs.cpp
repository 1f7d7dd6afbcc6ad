// Writing and reading the fields of a DLP argument, big-endian and bounds-checked.
#include <algorithm>
#include <cstring>
#include <string>

#include "brisvel/ByteOrder.h"
#include "dlp/Dlp.h"

namespace brisvel::dlp {

// Eight bytes in all: two for the year, one for each of the five other parts, and a closing 0 that
// ArgReader::Date reads past without looking at it.
ArgWriter& ArgWriter::Date(const DlpDate& value) {
    U16(value.year).U8(value.month).U8(value.day).U8(value.hour).U8(value.minute);
    return U8(value.second).U8(0);
}

ArgWriter& ArgWriter::CText(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return U8(0);
}

ArgReader::ArgReader(ByteView bytes, std::string context)
    : bytes_(bytes), context_(std::move(context)) {}

ArgReader::ArgReader(ByteView bytes, uint8_t function, bool answer, uint8_t argument)
    : bytes_(bytes), function_(function), argument_(argument), answer_(answer), named_(true) {}

ArgReader ArgReader::Sub(size_t count, const char* what) {
    // The copy carries the context over; Raw then runs on this reader, so the parent moves past
    // the bytes, and raises under its own context if it has too few.
    ArgReader sub = *this;
    sub.bytes_ = Raw(count);
    sub.at_ = 0;
    sub.what_ = what;
    return sub;
}

std::string ArgReader::Context() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = context_;
    if (named_) {
        // The two nibbles index digits, so argument 0x21 prints as "2" then "1".
        text = FunctionName(function_) + (answer_ ? " answer" : " request") + ": argument 0x" +
               digits[argument_ >> 4] + digits[argument_ & 0xF];
    }
    if (what_ != nullptr) text += std::string(": ") + what_;
    return text;
}

void ArgReader::TooShort(size_t count) const {
    // Counts from the start of the argument: a U16 read at offset 2 of 3 bytes reports "holds 3
    // bytes, 4 needed".
    Raise(kErrMalformed, "DLP",
          Context() + " holds " + std::to_string(bytes_.size()) + " bytes, " +
              std::to_string(at_ + count) + " needed");
}

DlpDate ArgReader::Date() {
    const ByteView raw = Raw(8);
    DlpDate date;
    date.year = byteorder::LoadBig16(raw.data());
    date.month = raw[2];
    date.day = raw[3];
    date.hour = raw[4];
    date.minute = raw[5];
    date.second = raw[6];
    return date;
}

std::string ArgReader::CText(size_t max) {
    const size_t window = std::min(max, Left());
    // An empty view may have a null data pointer, so memchr is skipped when there is nothing to
    // search.
    const void* nul = window == 0 ? nullptr : std::memchr(bytes_.data() + at_, 0, window);
    if (nul == nullptr)
        Fail("text without its ending 0 within " + std::to_string(window) + " bytes");
    const size_t length = static_cast<const uint8_t*>(nul) - (bytes_.data() + at_);
    std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), length);
    // Steps over the 0 too: "ab" and its 0 give length 2 and advance at_ by 3.
    at_ += length + 1;
    return text;
}

ByteView ArgReader::Rest() {
    return Raw(Left());
}

void ArgReader::End() const {
    if (Left() != 0) Fail(std::to_string(Left()) + " bytes left over after " + std::to_string(at_));
}

void ArgReader::Fail(const std::string& what) const {
    Raise(kErrMalformed, "DLP", Context() + ": " + what);
}

}  // namespace brisvel::dlp
