// The rows of the AppForge field types and the small steps they are made of; the record layout
// they follow is described in PDBAppforgeRecord.h.
#include "appforge/AppforgeFieldTraits.h"

#include <array>

#include "appforge/AppforgeValueText.h"
#include "common/Text.h"

namespace brisvel::appforge {

namespace {

// Gives every field type one row of function pointers, so a caller fetches the row with TraitsOf
// and calls through it. Between calls a field lives as text. Decode turns record bytes into that
// text, and convert followed by encode turns it back into bytes; get and set carry it to and from
// a caller's Variant. Within a row, convert must produce the type that encode takes out with Get.
// The functions keep no state of their own: what advances through a record is the position passed
// by reference as `at`.
constexpr bool kSwap = true;  // record numbers are most significant byte first

// ---- decode: the record's bytes to the field's text ---------------------------------------------

void DecodeByte(const PDBByteStream& stream, int32_t& at, std::string& text) {
    uint8_t b;
    stream.GetByte(b, at);
    // The uint8_t is promoted to int here, so a byte of 65 becomes "65" and not the letter with
    // that code.
    text = std::to_string(b);
}
void DecodeBoolean(const PDBByteStream& stream, int32_t& at, std::string& text) {
    uint8_t b;
    stream.GetByte(b, at);
    // Any non-zero byte reads as true. Since EncodeBoolean writes 255 for true, a stored 1 comes
    // back out as 255 once the record is encoded again.
    text = b != 0 ? "1" : "0";
}
void DecodeInteger(const PDBByteStream& stream, int32_t& at, std::string& text) {
    int16_t v;
    stream.ByteToInteger(v, at, kSwap);
    text = NumberText(v);
}
void DecodeLong(const PDBByteStream& stream, int32_t& at, std::string& text) {
    int32_t v;
    stream.ByteToLong(v, at, kSwap);
    // NumberText takes a double, which holds every 32-bit integer exactly, so no digit is lost on
    // the way.
    text = NumberText(v);
}
void DecodeSingle(const PDBByteStream& stream, int32_t& at, std::string& text) {
    float v;
    stream.ByteToSingle(v, at, kSwap);
    // NumberText would widen the value first and show digits the single never had: 0.1 would come
    // out as about 0.10000000149.
    text = SingleText(v);
}
void DecodeDouble(const PDBByteStream& stream, int32_t& at, std::string& text) {
    double v;
    stream.ByteToDouble(v, at, kSwap);
    text = NumberText(v);
}
void DecodeCurrency(const PDBByteStream& stream, int32_t& at, std::string& text) {
    Currency v;
    stream.ByteToCurrency(v, at, kSwap);
    text = v.ToText();
}
void DecodeDate(const PDBByteStream& stream, int32_t& at, std::string& text) {
    int32_t v;
    stream.ByteToLong(v, at, kSwap);
    // The signed count is reinterpreted as unsigned: 0 is the start of 1904, and -1 is 4294967295
    // seconds later, 2040-02-06 06:28:15.
    text = RecordSecondsToDate(v).ToText();
}
void DecodeText(const PDBByteStream& stream, int32_t& at, std::string& text) {
    stream.ByteToString(text, at);
}
// Neither the position nor the text moves, so a field of unknown type takes up no bytes and a
// decode that follows starts at the same place.
void DecodeNothing(const PDBByteStream&, int32_t&, std::string&) {}

// ---- convert: the field's text to the value encoded ---------------------------------------------

template <auto Parse>
Variant Convert(const std::string& text, int16_t field) {
    // Parse is a template argument, so each instance is a plain function that fits the table's
    // pointer. Its return type decides what the Variant is made from: TextToInteger supplies the
    // int16_t that EncodeInteger asks for.
    return Parse(text, field);
}
Variant ConvertDate(const std::string& text, int16_t field) {
    // The result is already a 32-bit seconds count, which is why the date row pairs this with
    // EncodeLong and has no encoder of its own.
    return DateToRecordSeconds(TextToDate(text, field), field);
}
Variant ConvertBoolean(const std::string& text, int16_t) {
    // Only the exact text "1" is true. An empty field is therefore encoded as false, which is why
    // the Boolean row needs no emptyText.
    return text == "1";
}
Variant ConvertText(const std::string& text, int16_t) {
    return text;
}
Variant ConvertNothing(const std::string&, int16_t) {
    return Variant();
}

// ---- encode: the converted value to the record's bytes ------------------------------------------

void EncodeByte(PDBByteStream& stream, const Variant& v, int32_t& at) {
    stream.SetByte(v.Get<uint8_t>(), at);
}
void EncodeBoolean(PDBByteStream& stream, const Variant& v, int32_t& at) {
    // True sets all eight bits; DecodeBoolean accepts this and any other non-zero byte.
    stream.SetByte(v.Get<bool>() ? 255 : 0, at);
}
void EncodeInteger(PDBByteStream& stream, const Variant& v, int32_t& at) {
    stream.IntegerToByte(v.Get<int16_t>(), at, kSwap);
}
void EncodeLong(PDBByteStream& stream, const Variant& v, int32_t& at) {
    stream.LongToByte(v.Get<int32_t>(), at, kSwap);
}
void EncodeSingle(PDBByteStream& stream, const Variant& v, int32_t& at) {
    stream.SingleToByte(v.Get<float>(), at, kSwap);
}
void EncodeDouble(PDBByteStream& stream, const Variant& v, int32_t& at) {
    stream.DoubleToByte(v.Get<double>(), at, kSwap);
}
void EncodeCurrency(PDBByteStream& stream, const Variant& v, int32_t& at) {
    stream.CurrencyToByte(v.Get<Currency>(), at, kSwap);
}
void EncodeText(PDBByteStream& stream, const Variant& v, int32_t& at) {
    stream.StringToByte(v.Get<std::string>(), at);
}
void EncodeNothing(PDBByteStream&, const Variant&, int32_t&) {}

// ---- get: the field's text to the Variant that Value reads --------------------------------------

template <class T, auto Parse>
Variant GetOrZero(const std::string& text, int16_t field) {
    // T must be exactly Parse's return type or the call does not compile. For the integer row, ""
    // gives an int16_t 0 and "12" gives 12.
    return OrZero<T>(text, field, Parse);
}
Variant GetByte(const std::string& text, int16_t field) {
    // Unlike the other number rows, an empty byte field raises 13 on reading instead of giving
    // zero. The row's emptyText "0" applies only when the field is encoded.
    if (text.empty()) RaiseNoValue(field, "a byte");
    return TextToByte(text, field);
}
Variant GetBoolean(const std::string& text, int16_t field) {
    if (text.empty()) RaiseNoValue(field, "a Boolean");
    // The text is read as a number, so "-1" and "0.5" are true as well as "1"; text that is no
    // number raises 13.
    return TextToDouble(text, field) != 0;
}
Variant GetText(const std::string& text, int16_t) {
    return text;
}
Variant GetNothing(const std::string&, int16_t) {
    return Variant();
}

// ---- set: a Variant to the field's text that Value stores ---------------------------------------

// A single keeps its shortest text; any other value its Variant text.
std::string PlainText(const Variant& value) {
    return value.Holds<float>() ? SingleText(value.Get<float>()) : value.ToText();
}
bool EqualsZero(const Variant& value) {
    if (value.Holds<std::string>()) {
        double number;
        // The parse must come first, since `number` has no value until it succeeds. Text that
        // ParseNumber rejects counts as not zero, so SetBoolean stores "1" for it.
        return ParseNumber(Trim(value.Get<std::string>()), number) && number == 0;
    }
    return value.ToDouble() == 0;
}

void SetByte(const Variant& value, std::string& text) {
    // The byte range is not checked here: 300 is stored as "300" and raises 6 only when GetByte or
    // the row's convert reads it.
    text = NumberText(value.ToInteger());  // rounded to 16 bits
}
void SetBoolean(const Variant& value, std::string& text) {
    text = EqualsZero(value) ? "0" : "1";
}
// A Boolean stored in a number field is -1 or 0.
void SetNumber(const Variant& value, std::string& text) {
    // No range is checked on storing: 70000 set in an integer field is kept as text, and raises 6
    // once TextToInteger reads it.
    text = value.Holds<bool>() ? (value.Get<bool>() ? "-1" : "0") : PlainText(value);
}
void SetText(const Variant& value, std::string& text) {
    text = PlainText(value);
}
void SetNothing(const Variant&, std::string&) {}

// ---- the table, indexed by type code ------------------------------------------------------------

// clang-format off
constexpr std::array<FieldTraits, eSignatureField + 1> kTraits = {{
    // type           size text   emptyText         decode          convert
    //                encode          get                                  set
    {eInvalidField,   0,   false, nullptr,          DecodeNothing,  ConvertNothing,
                      EncodeNothing,  GetNothing,                          SetNothing},
    {eByteField,      1,   false, "0",              DecodeByte,     Convert<TextToByte>,
                      EncodeByte,     GetByte,                             SetByte},
    {eIntegerField,   2,   false, "0",              DecodeInteger,  Convert<TextToInteger>,
                      EncodeInteger,  GetOrZero<int16_t, TextToInteger>,   SetNumber},
    {eLongField,      4,   false, "0",              DecodeLong,     Convert<TextToLong>,
                      EncodeLong,     GetOrZero<int32_t, TextToLong>,      SetNumber},
    {eFloatField,     4,   false, "0",              DecodeSingle,   Convert<TextToSingle>,
                      EncodeSingle,   GetOrZero<float, TextToSingle>,      SetNumber},
    {eStringField,    1,   true,  nullptr,          DecodeText,     ConvertText,
                      EncodeText,     GetText,                             SetText},
    {eBooleanField,   1,   false, nullptr,          DecodeBoolean,  ConvertBoolean,
                      EncodeBoolean,  GetBoolean,                          SetBoolean},
    {eDateField,      4,   false, kRecordEpochText, DecodeDate,     ConvertDate,
                      EncodeLong,     GetOrZero<Date, TextToDate>,         SetNumber},
    {eDoubleField,    8,   false, "0",              DecodeDouble,   Convert<TextToDouble>,
                      EncodeDouble,   GetOrZero<double, TextToDouble>,     SetNumber},
    {eCurrencyField,  8,   false, "0",              DecodeCurrency, Convert<TextToCurrency>,
                      EncodeCurrency, GetOrZero<Currency, TextToCurrency>, SetNumber},
    {eSignatureField, 1,   true,  nullptr,          DecodeText,     ConvertText,
                      EncodeText,     GetText,                             SetText},
}};
// clang-format on

constexpr bool InTypeOrder() {
    // Runs at compile time. A row left out would be zero-filled, so its type would not match its
    // index and the check would fail.
    for (size_t i = 0; i < kTraits.size(); ++i)
        if (kTraits[i].type != static_cast<eFieldTypes>(i)) return false;
    return true;
}
// TraitsOf indexes by type code without comparing the row's own type, so a misplaced row would
// silently apply another type's functions. This stops the build instead.
static_assert(InTypeOrder(), "each row sits at its type code");

}  // namespace

const FieldTraits& TraitsOf(eFieldTypes type) {
    // Type codes read from a block can be anything up to 65535, so both ends are tested before the
    // code becomes an index; a negative one would turn into a huge size_t.
    const bool known = type > eInvalidField && type <= eSignatureField;
    // The reference points into a constant table and stays valid for the whole run.
    return kTraits[static_cast<size_t>(known ? type : eInvalidField)];
}

}  // namespace brisvel::appforge
