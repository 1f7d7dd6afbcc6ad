// Text forms of AppForge record values and their checked conversions.
#include "appforge/AppforgeValueText.h"

#include <cfloat>
#include <charconv>
#include <cmath>

#include "brisvel/Error.h"
#include "common/Text.h"

namespace brisvel::appforge {

namespace {

// Converts between the text a record holds for a field and typed values, raising an error that
// names the field when a text does not fit. Numeric conversions parse through Number, and the
// whole-number ones go on through Whole, which rounds and then checks the range. Dates become
// seconds since 1904, folded into a signed 32-bit count and unfolded again on reading. Nothing is
// kept between calls.
constexpr const char* kSource = "PDBAppforgeRecord";
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kTwoTo32 = 4294967296LL;
constexpr int64_t kTwoTo31 = 2147483648LL;

std::string Field(int16_t field) {
    return "field " + std::to_string(field) + ": ";
}

[[noreturn]] void NotA(const std::string& text, int16_t field, const char* what) {
    Raise(errTypeMismatch, kSource, Field(field) + "\"" + text + "\" is not " + what);
}

[[noreturn]] void OutOfRange(const std::string& text, int16_t field, const char* type) {
    Raise(errOverflow, kSource, Field(field) + text + " is out of range for " + type);
}

double Number(const std::string& text, int16_t field) {
    double value;
    // Surrounding blanks are dropped for the parse only; the error quotes the text as it was
    // given.
    if (!ParseNumber(Trim(text), value)) NotA(text, field, "a number");
    return value;
}

// The number rounded to a whole one (halves to even) within [low, high].
int64_t Whole(const std::string& text, int16_t field, double low, double high, const char* type) {
    // Rounding comes before the range check: for a byte, "255.4" gives 255, while "255.5" rounds
    // to the even 256 and raises 6.
    double value = std::nearbyint(Number(text, field));
    // Written as a negated test so that a NaN, for which both comparisons are false, is refused
    // too; casting it to an integer would be undefined.
    if (!(value >= low && value <= high)) OutOfRange(text, field, type);
    return static_cast<int64_t>(value);
}

}  // namespace

void RaiseNoValue(int16_t field, const char* type) {
    Raise(errTypeMismatch, kSource,
          "field " + std::to_string(field) + " has no value to read as " + type);
}

std::string NumberText(double value) {
    return FormatNumber(value);
}

std::string SingleText(float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return FormatNumber(value);
    // to_chars writes no terminating null, so the end pointer sets the string's length.
    return std::string(buffer, end);
}

uint8_t TextToByte(const std::string& text, int16_t field) {
    return static_cast<uint8_t>(Whole(text, field, 0, 255, "a byte"));
}

int16_t TextToInteger(const std::string& text, int16_t field) {
    return static_cast<int16_t>(Whole(text, field, -32768, 32767, "an integer"));
}

int32_t TextToLong(const std::string& text, int16_t field) {
    return static_cast<int32_t>(Whole(text, field, -2147483648.0, 2147483647.0, "a long"));
}

float TextToSingle(const std::string& text, int16_t field) {
    double value = Number(text, field);
    // The shortest text of the largest single reads back a little above it; everything below
    // the half-way point to the next power of two still rounds to it.
    static const double kLimit = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
    // Only finite values are tested, so an infinity from the parse passes both checks and stays
    // infinite in the single.
    if (std::isfinite(value) && std::fabs(value) >= kLimit) OutOfRange(text, field, "a single");
    // Clamped instead of cast, because converting a double beyond the float range is not defined.
    // "3.4028235e38" gives FLT_MAX here, while "3.5e38" has already raised 6 above.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return value < 0 ? -FLT_MAX : FLT_MAX;
    return static_cast<float>(value);
}

double TextToDouble(const std::string& text, int16_t field) {
    return Number(text, field);
}

Currency TextToCurrency(const std::string& text, int16_t field) {
    Currency value;
    // Tried on the text itself first, so an amount it accepts never passes through a double. Other
    // number forms fall through to Number, which raises 13 when the text is no number at all.
    if (Currency::TryParse(text, value)) return value;
    double number = Number(text, field);
    try {
        return Currency::FromDouble(number);
    } catch (const Error&) {
        // Replaces the conversion's own error with one that names the field. It does not return,
        // so every path of the function ends in a value or an error.
        OutOfRange(text, field, "a currency");
    }
}

Date TextToDate(const std::string& text, int16_t field) {
    Date value;
    if (!Date::TryParse(text, value)) NotA(text, field, "a date");
    return value;
}

int32_t DateToRecordSeconds(Date value, int16_t field) {
    // Days are fractional, so the product may miss a whole second by a tiny amount; rounding
    // settles it. One and a half days after the epoch gives 129600.
    double seconds = std::nearbyint((value.LinearDays() - Date::kPalmEpoch) * kSecondsPerDay);
    if (!(seconds < static_cast<double>(kTwoTo32)))
        Raise(errOverflow, kSource,
              Field(field) + "date " + value.ToText() +
                  " is after 2040-02-06 06:28:15, the last date a record holds");
    if (!(seconds >= -static_cast<double>(kTwoTo31)))
        Raise(errOverflow, kSource,
              Field(field) + "date " + value.ToText() +
                  " is too long before 1904-01-01 for a record's seconds count");
    int64_t count = static_cast<int64_t>(seconds);
    // Moves the upper half of the unsigned range into the negatives: 2147483648 becomes
    // -2147483648 and 4294967295 becomes -1. One second before 1904 is also -1, so the two dates
    // share a stored count.
    if (count >= kTwoTo31) count -= kTwoTo32;
    return static_cast<int32_t>(count);
}

Date RecordSecondsToDate(int32_t seconds) {
    // The addition is done in 64 bits because kTwoTo32 is an int64_t; in 32 bits it could not hold
    // the result.
    int64_t count = seconds < 0 ? seconds + kTwoTo32 : seconds;
    return Date::FromLinearDays(Date::kPalmEpoch + static_cast<double>(count) / kSecondsPerDay);
}

}  // namespace brisvel::appforge
