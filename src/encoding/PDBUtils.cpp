// PDBUtils: unsigned numbers carried in signed variables, Palm dates (seconds since 1904-01-01),
// four-character Palm ids and the UTF-8 bytes of one character code.
#include "brisvel/PDBUtils.h"

#include <cmath>
#include <string_view>

#include "brisvel/ByteOrder.h"
#include "brisvel/Error.h"
#include "encoding/AnsiCodePage.h"

namespace brisvel {

namespace {

constexpr const char* kSource = "PDBUtils";
constexpr double kTwoTo32 = 4294967296.0;
constexpr int32_t kTwoTo16 = 65536;
constexpr double kSecondsPerDay = 86400.0;

[[noreturn]] void RaiseOverflow(const std::string& what) {
    Raise(errOverflow, kSource, "Overflow: " + what);
}

// The nearest whole number; halves go to the even one (2.5 gives 2, 3.5 gives 4).
double RoundHalfEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5) return below + 1;
    if (fraction < 0.5) return below;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1;
}

}  // namespace

int32_t PDBUtils::UnsignedToLong(const double& Value) {
    if (!(Value >= 0.0 && Value < kTwoTo32))  // also refuses NaN
        RaiseOverflow(std::to_string(Value) + " is outside 0 to 4294967295");
    // Rounded before the sign is folded in, so that 2147483647.4 gives 2147483647.
    double rounded = RoundHalfEven(Value);
    if (rounded >= kTwoTo32) RaiseOverflow(std::to_string(Value) + " rounds to 4294967296");
    if (rounded > 2147483647.0) rounded -= kTwoTo32;
    return static_cast<int32_t>(rounded);
}

double PDBUtils::LongToUnsigned(const int32_t& Value) {
    return Value < 0 ? Value + kTwoTo32 : static_cast<double>(Value);
}

int16_t PDBUtils::UnsignedToInteger(const int32_t& Value) {
    if (Value < 0 || Value >= kTwoTo16)
        RaiseOverflow(std::to_string(Value) + " is outside 0 to 65535");
    return static_cast<int16_t>(Value > 32767 ? Value - kTwoTo16 : Value);
}

int32_t PDBUtils::IntegerToUnsigned(const int16_t& Value) {
    return Value < 0 ? Value + kTwoTo16 : Value;
}

Date PDBUtils::PalmLongToDate(int32_t d) {
    const double days = RoundHalfEven(LongToUnsigned(d) / kSecondsPerDay);
    return Date(Date::kPalmEpoch + days);
}

int32_t PDBUtils::DateToPalmLong(Date d) {
    const double value = d.Value();
    if (!std::isfinite(value)) RaiseOverflow("the date is not a number");
    // The day as the date's text shows it: the value rounded to whole seconds first.
    const double day = std::floor(std::round(value * kSecondsPerDay) / kSecondsPerDay);
    const double days = day - Date::kPalmEpoch;
    if (days < 0) RaiseOverflow("a Palm date cannot be before 1904-01-01");
    return UnsignedToLong(days * kSecondsPerDay);
}

int32_t PDBUtils::PalmIDtoLong(const std::string& PalmId) {
    const std::string codes = AnsiCodePage::Encode(PalmId);
    if (codes.size() != 4) return 0;
    const uint32_t id = byteorder::LoadBig32(reinterpret_cast<const uint8_t*>(codes.data()));
    if (id >= 0x80000000u) RaiseOverflow("the first character of id " + PalmId + " is above 127");
    return static_cast<int32_t>(id);
}

std::string PDBUtils::PalmLongtoId(int32_t PalmId) {
    uint8_t codes[4];
    byteorder::StoreBig32(codes, static_cast<uint32_t>(PalmId));
    return AnsiCodePage::Decode(std::string_view(reinterpret_cast<const char*>(codes), 4));
}

std::vector<uint8_t> PDBUtils::ToUTF8(int32_t UTF16) {
    if (UTF16 < 0) RaiseOverflow("character code " + std::to_string(UTF16) + " is negative");
    const auto code = static_cast<uint32_t>(UTF16);
    if (code < 128) return {static_cast<uint8_t>(code)};
    if (code < 2048)
        return {static_cast<uint8_t>(0xC0 + code / 64 % 32),
                static_cast<uint8_t>(0x80 + code % 64)};
    // Codes above 65535 lose their high bits here.
    return {static_cast<uint8_t>(0xE0 + code / 4096 % 16),
            static_cast<uint8_t>(0x80 + code / 64 % 64), static_cast<uint8_t>(0x80 + code % 64)};
}

int32_t PDBUtils::ToUTF16(const std::vector<uint8_t>& BArray) {
    // Decoded by the array's length alone; the lead byte is not examined.
    switch (BArray.size()) {
        case 1:
            return BArray[0];
        case 2:
            return (BArray[0] % 32) * 64 + BArray[1] % 64;
        case 3:
            return (BArray[0] % 16) * 4096 + (BArray[1] % 64) * 64 + BArray[2] % 64;
        default:
            return 0;
    }
}

int32_t PDBUtils::UTF8Length(const std::string& stString) {
    // As StringToByte writes it: ANSI codes above 128 take the bytes of their UTF-8 form.
    int32_t n = 0;
    for (char c : AnsiCodePage::Encode(stString)) {
        const auto code = static_cast<uint8_t>(c);
        n += code > 128 ? static_cast<int32_t>(ToUTF8(code).size()) : 1;
    }
    return n;
}

}  // namespace brisvel
