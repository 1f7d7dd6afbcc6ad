// PDBAppforgeRecord: the field values of one record of an AppForge table, decoded from and encoded
// into the record's bytes by the types of the table's definition.
//
// Record layout: the fields in definition order, no header, marks or alignment. Numbers are most
// significant byte first (the stream's byte-swap argument set, so GlobalByteSwap reverses them):
//
//   type       bytes   encoding
//   byte       1       unsigned 8-bit
//   integer    2       signed 16-bit
//   long       4       signed 32-bit
//   float      4       IEEE 754 32-bit
//   string     n + 1   the text and a 0 byte, as PDBByteStream::StringToByte writes it
//   Boolean    1       255 true, 0 false; any non-zero byte reads as true
//   date       4       unsigned seconds since 1904-01-01 00:00:00
//   double     8       IEEE 754 64-bit
//   currency   8       signed 64-bit count of 1/10000
//   signature  n + 1   like string
//   invalid    0
//
// Values are held as text: numbers in the C locale ("-2", "1.5"), dates as "YYYY-MM-DD HH:MM:SS",
// Booleans "1" or "0"; an empty text is a field without a value. Field numbers run from 1 to the
// definition's FieldCount; slot 0 exists besides and is never encoded. Errors: 9 for a field
// number out of range or a record too short, 13 for a text that does not convert, 6 for a value
// out of its type's range; their descriptions name the field and the value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brisvel/AppforgeSignature.h"
#include "brisvel/Currency.h"
#include "brisvel/Date.h"
#include "brisvel/Export.h"
#include "brisvel/PDBAppforgeDefinition.h"
#include "brisvel/PDBAppforgeFieldTypes.h"
#include "brisvel/PDBByteStream.h"
#include "brisvel/Variant.h"

namespace brisvel {

class BRISVEL_EXPORT PDBAppforgeRecord : public Object {
  public:
    std::shared_ptr<PDBAppforgeDefinition> AppforgeDefinition() const { return definition_; }
    // Also empties every value.
    void AppforgeDefinition(std::shared_ptr<PDBAppforgeDefinition> value);

    // Encodes the values into the record's stream (a new one when none was set) and returns it.
    // A value that does not convert to its field's type raises 13 or 6 before anything is
    // written. A date after 2040-02-06 06:28:15 raises 6; a date before 1904 is written as a
    // negative count, which reads back 4 294 967 296 seconds later.
    std::shared_ptr<PDBByteStream> ByteStream();
    // Takes the stream and decodes it into the values at once. A stream shorter than the fields
    // need raises 9 and keeps the values read before the missing one; no stream raises 91.
    void ByteStream(std::shared_ptr<PDBByteStream> value);

    void Clear();
    // Bytes the values take when encoded; strings count their UTF-8 length.
    int32_t DataLength() const;
    bool HasValue(int16_t Index) const;

    // By the field's declared type. Get: byte, integer, long, float, double, currency as that type
    // (0 when empty, except a byte, which raises 13), string and signature as text, Boolean false
    // for a number 0 and true otherwise (empty raises 13), date as a Date (Date(0) when empty),
    // any other type an empty Variant. Set: an empty, null, object or array Variant empties the
    // field; a byte field stores the value rounded to 16 bits, a Boolean "0" for a value equal to
    // 0 and "1" otherwise, an invalid field nothing, the others the value's text. Index 0 raises 9.
    Variant Value(int16_t Index) const;
    void Value(int16_t Index, const Variant& value);

    // Typed access, whatever the field's declared type. Gets of an empty field: ByteValue,
    // LongValue and DateValue raise 13, BooleanValue is false, the other numbers 0, text "".
    uint8_t ByteValue(int16_t Index) const;
    void ByteValue(int16_t Index, uint8_t value);
    bool BooleanValue(int16_t Index) const;
    void BooleanValue(int16_t Index, bool value);
    int16_t IntegerValue(int16_t Index) const;
    void IntegerValue(int16_t Index, int16_t value);
    int32_t LongValue(int16_t Index) const;
    void LongValue(int16_t Index, int32_t value);
    double DoubleValue(int16_t Index) const;
    void DoubleValue(int16_t Index, double value);
    Currency CurrencyValue(int16_t Index) const;
    void CurrencyValue(int16_t Index, Currency value);
    float SingleValue(int16_t Index) const;
    void SingleValue(int16_t Index, float value);
    Date DateValue(int16_t Index) const;
    void DateValue(int16_t Index, Date value);
    std::string StringValue(int16_t Index) const;
    void StringValue(int16_t Index, const std::string& value);
    // A new signature whose point text is the field's text (an empty one for an empty field);
    // a set stores the signature's point text, and no signature raises 91.
    std::shared_ptr<AppforgeSignature> SignatureValue(int16_t Index) const;
    void SignatureValue(int16_t Index, const std::shared_ptr<AppforgeSignature>& value);

  private:
    int16_t FieldCount() const;
    eFieldTypes TypeOf(int16_t Index) const;
    // The text of slot Index (0..FieldCount); others raise 9.
    const std::string& Text(int16_t Index) const;
    std::string& Slot(int16_t Index);
    void Decode();

    std::shared_ptr<PDBAppforgeDefinition> definition_;
    std::vector<std::string> values_ = std::vector<std::string>(1);
    std::shared_ptr<PDBByteStream> stream_;
};

}  // namespace brisvel
