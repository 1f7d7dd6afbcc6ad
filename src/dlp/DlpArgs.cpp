// Writing and reading the fields of a DLP argument, big-endian and bounds-checked.
#include <algorithm>
#include <cstring>
#include <string>

#include "brisvel/ByteOrder.h"
#include "dlp/Dlp.h"

namespace brisvel::dlp {

ArgWriter& ArgWriter::U8(uint8_t value) {
    bytes_.push_back(value);
    return *this;
}

ArgWriter& ArgWriter::U16(uint16_t value) {
    bytes_.resize(bytes_.size() + 2);
    byteorder::StoreBig16(bytes_.data() + bytes_.size() - 2, value);
    return *this;
}

ArgWriter& ArgWriter::U32(uint32_t value) {
    bytes_.resize(bytes_.size() + 4);
    byteorder::StoreBig32(bytes_.data() + bytes_.size() - 4, value);
    return *this;
}

ArgWriter& ArgWriter::Date(const DlpDate& value) {
    U16(value.year).U8(value.month).U8(value.day).U8(value.hour).U8(value.minute);
    return U8(value.second).U8(0);
}

ArgWriter& ArgWriter::Raw(ByteView bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

ArgWriter& ArgWriter::CText(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return U8(0);
}

ArgReader::ArgReader(ByteView bytes, std::string context)
    : bytes_(bytes), context_(std::move(context)) {}

ByteView ArgReader::Raw(size_t count) {
    if (Left() < count)
        Raise(kErrMalformed, "DLP",
              context_ + " holds " + std::to_string(bytes_.size()) + " bytes, " +
                  std::to_string(at_ + count) + " needed");
    const ByteView out = bytes_.subspan(at_, count);
    at_ += count;
    return out;
}

uint8_t ArgReader::U8() {
    return Raw(1)[0];
}

uint16_t ArgReader::U16() {
    return byteorder::LoadBig16(Raw(2).data());
}

uint32_t ArgReader::U32() {
    return byteorder::LoadBig32(Raw(4).data());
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
    const void* nul = window == 0 ? nullptr : std::memchr(bytes_.data() + at_, 0, window);
    if (nul == nullptr)
        Fail("text without its ending 0 within " + std::to_string(window) + " bytes");
    const size_t length = static_cast<const uint8_t*>(nul) - (bytes_.data() + at_);
    std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), length);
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
    Raise(kErrMalformed, "DLP", context_ + ": " + what);
}

}  // namespace brisvel::dlp
