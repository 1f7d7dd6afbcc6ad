// The text forms in which PDBAppforgeRecord holds its values, and their checked conversions to the
// field types. A failure raises 13 (not a number or date) or 6 (out of the type's range) with a
// description naming the field and the value.
#pragma once

#include <cstdint>
#include <string>

#include "brisvel/Currency.h"
#include "brisvel/Date.h"

namespace brisvel::appforge {

// Shortest C-locale texts that read back as the same value.
std::string NumberText(double value);
std::string SingleText(float value);

uint8_t TextToByte(const std::string& text, int16_t field);
int16_t TextToInteger(const std::string& text, int16_t field);
int32_t TextToLong(const std::string& text, int16_t field);
float TextToSingle(const std::string& text, int16_t field);
double TextToDouble(const std::string& text, int16_t field);
Currency TextToCurrency(const std::string& text, int16_t field);
Date TextToDate(const std::string& text, int16_t field);

// The 1904 seconds count of a date as a record stores it in 32 bits: counts of 2^31 and more are
// carried negative, and so are dates before 1904 (they read back 2^32 seconds later). A date
// after 2040-02-06 06:28:15, or too long before 1904 for 32 bits, raises 6.
int32_t DateToRecordSeconds(Date value, int16_t field);
// The date of a stored count, read as unsigned.
Date RecordSecondsToDate(int32_t seconds);

// The text of the start of the 1904 count, given to an empty date field that is encoded.
inline constexpr char kRecordEpochText[] = "1904-01-01 00:00:00";

// The value of a field's text by `parse`, or T's zero when the field is empty.
template <class T>
T OrZero(const std::string& text, int16_t field, T (*parse)(const std::string&, int16_t)) {
    return text.empty() ? T{} : parse(text, field);
}

// Raises 13 for a read of an empty field that has no zero to give.
[[noreturn]] void RaiseNoValue(int16_t field, const char* type);

}  // namespace brisvel::appforge
