// Field values of an AppForge record: held as text, decoded from and encoded into the record's
// bytes by the declared types of the table's definition (layout in the header).
#include "brisvel/PDBAppforgeRecord.h"

#include "appforge/AppforgeFieldTraits.h"
#include "appforge/AppforgeValueText.h"
#include "brisvel/Error.h"
#include "brisvel/PDBUtils.h"

namespace brisvel {

using namespace appforge;

namespace {

// Keeps one text per field and turns these texts into record bytes and back through the per-type
// functions that TraitsOf supplies. Decoding and encoding walk the fields in number order with one
// running offset, so a value's place depends on the sizes of the values before it. The typed
// accessors such as LongValue read or write the text without looking at the declared type, while
// Value, DataLength and the byte conversions go by it. The definition has to be set first, because
// it fixes the field count and empties the values.
constexpr const char* kSource = "PDBAppforgeRecord";

// Keeps the error number, so a caller can still tell the kind of failure, and puts the field
// number in front of the description.
[[noreturn]] void RaiseInField(const Error& error, int16_t field) {
    Raise(error.Number(), kSource, "field " + std::to_string(field) + ": " + error.Description());
}

// Value reads and sets the fields 1 to FieldCount only.
void CheckValueIndex(int16_t Index, int16_t count) {
    // Index 0 is refused here although Text accepts it, so slot 0 can be reached through the typed
    // accessors but not through Value.
    if (Index < 1 || Index > count)
        Raise(errSubscript, kSource,
              "field " + std::to_string(Index) + " of " + std::to_string(count));
}

}  // namespace

void PDBAppforgeRecord::AppforgeDefinition(std::shared_ptr<PDBAppforgeDefinition> value) {
    definition_ = std::move(value);
    // Has to follow the assignment: Clear sizes the values by the new definition, and texts kept
    // from the old one would be read under the wrong types.
    Clear();
}

void PDBAppforgeRecord::Clear() {
    // One slot more than there are fields, so a field number is used as the index unchanged: 3
    // fields give slots 0 to 3, and no definition gives slot 0 alone.
    values_.assign(static_cast<size_t>(FieldCount()) + 1, {});
}

int16_t PDBAppforgeRecord::FieldCount() const {
    return definition_ ? definition_->FieldCount() : int16_t{0};
}

eFieldTypes PDBAppforgeRecord::TypeOf(int16_t Index) const {
    // Needs a definition. The callers here first hold the index within 1 to FieldCount, which is 0
    // without a definition, so none of them gets this far with a null pointer.
    return definition_->FieldType(Index);
}

const std::string& PDBAppforgeRecord::Text(int16_t Index) const {
    static const std::string kEmpty;
    if (Index < 0 || Index > FieldCount())
        Raise(errSubscript, kSource,
              "field " + std::to_string(Index) + " of " + std::to_string(FieldCount()));
    // The values are sized by Clear and Slot, while the count is asked of the shared definition
    // each time, so a valid number may have no slot yet. The static empty string gives the
    // returned reference something that outlives the call.
    return static_cast<size_t>(Index) < values_.size() ? values_[static_cast<size_t>(Index)]
                                                       : kEmpty;
}

std::string& PDBAppforgeRecord::Slot(int16_t Index) {
    // Has to come before the casts below, since a negative number turned into size_t would become
    // a huge index.
    Text(Index);  // checks the number
    if (values_.size() <= static_cast<size_t>(Index))
        values_.resize(static_cast<size_t>(Index) + 1);
    return values_[static_cast<size_t>(Index)];
}

bool PDBAppforgeRecord::HasValue(int16_t Index) const {
    // An empty string stored as a value cannot be told from a field that was never set.
    return !Text(Index).empty();
}

int32_t PDBAppforgeRecord::DataLength() const {
    int32_t length = 0;
    for (int16_t i = 1; i <= FieldCount(); ++i) {
        const FieldTraits& traits = TraitsOf(TypeOf(i));
        // A text type adds its text's UTF-8 length to its fixed part: a fixed part of 1 and a text
        // of 5 bytes would make 6. Other types count the same whether they are filled or empty.
        length += traits.size + (traits.text ? PDBUtils::UTF8Length(Text(i)) : 0);
    }
    return length;
}

void PDBAppforgeRecord::ByteStream(std::shared_ptr<PDBByteStream> value) {
    if (!value) Raise(errObjectNotSet, kSource, "no byte stream to decode");
    // The stream is shared, not copied, and a later encode writes into this same object. A null
    // pointer is refused before this point, so the former stream and values survive it.
    stream_ = std::move(value);
    Decode();
}

void PDBAppforgeRecord::Decode() {
    // Since the old values go first, a failure at field 3 leaves fields 1 and 2 decoded and the
    // rest empty.
    Clear();
    int32_t at = 0;
    for (int16_t i = 1; i <= FieldCount(); ++i) {
        std::string text;
        try {
            TraitsOf(TypeOf(i)).decode(*stream_, at, text);
        } catch (const Error& error) {
            // A subscript error from a decoder is taken to mean that the stream ran out, and is
            // reworded with the offset reached. Other errors keep their own text.
            if (error.Number() != errSubscript) RaiseInField(error, i);
            Raise(errSubscript, kSource,
                  "field " + std::to_string(i) + ": the record ends before its value (offset " +
                      std::to_string(at) + ")");
        }
        // Stored only after the decoder has returned, so a partly read value never gets into the
        // record.
        values_[static_cast<size_t>(i)] = std::move(text);
    }
}

std::shared_ptr<PDBByteStream> PDBAppforgeRecord::ByteStream() {
    // Every value is converted before a byte is written, so a failure leaves the stream alone.
    // An empty number field is encoded as its type's zero, and given that text once encoded.
    const int16_t count = FieldCount();
    std::vector<Variant> converted(static_cast<size_t>(count) + 1);
    std::vector<int16_t> zeroed;
    for (int16_t i = 1; i <= count; ++i) {
        const FieldTraits& traits = TraitsOf(TypeOf(i));
        // Only types with an emptyText get the zero; for the others the empty text goes to convert
        // as it is.
        const bool zero = Text(i).empty() && traits.emptyText;
        if (zero) zeroed.push_back(i);
        converted[static_cast<size_t>(i)] =
            traits.convert(zero ? std::string(traits.emptyText) : Text(i), i);
    }
    const int32_t length = DataLength();
    // Raised before the zero texts are stored, so a refused record keeps its empty fields empty. A
    // table without fields ends here.
    if (length < 1) Raise(errSubscript, kSource, "the record has no field bytes to encode");
    // From here on HasValue is true for these fields, so encoding a record can change what it
    // reports.
    for (int16_t i : zeroed) Slot(i) = TraitsOf(TypeOf(i)).emptyText;

    if (!stream_) stream_ = std::make_shared<PDBByteStream>();
    // Reuses the stream that was decoded or returned before, so whoever still holds it sees the
    // new size and bytes.
    stream_->Resize(length);
    int32_t at = 0;
    for (int16_t i = 1; i <= count; ++i)
        TraitsOf(TypeOf(i)).encode(*stream_, converted[static_cast<size_t>(i)], at);
    return stream_;
}

Variant PDBAppforgeRecord::Value(int16_t Index) const {
    CheckValueIndex(Index, FieldCount());
    return TraitsOf(TypeOf(Index)).get(Text(Index), Index);
}

void PDBAppforgeRecord::Value(int16_t Index, const Variant& value) {
    CheckValueIndex(Index, FieldCount());
    std::string& slot = Slot(Index);
    // Values with no single text form clear the field instead of raising. The array test looks at
    // one bit because an array's type combines vbArray with its element type.
    if (value.IsEmpty() || value.IsNull() || value.IsObject() || (value.Type() & vbArray) != 0) {
        slot.clear();
        return;
    }
    const FieldTraits& traits = TraitsOf(TypeOf(Index));
    try {
        traits.set(value, slot);
    } catch (const Error& error) {
        RaiseInField(error, Index);
    }
}

uint8_t PDBAppforgeRecord::ByteValue(int16_t Index) const {
    const std::string& text = Text(Index);
    // Byte, long and date fields refuse an empty text, whereas the integer, double, currency and
    // single getters pass it on to OrZero.
    if (text.empty()) RaiseNoValue(Index, "a byte");
    return TextToByte(text, Index);
}

void PDBAppforgeRecord::ByteValue(int16_t Index, uint8_t value) {
    Slot(Index) = std::to_string(value);
}

bool PDBAppforgeRecord::BooleanValue(int16_t Index) const {
    // Only the exact text "1" is true; an empty field, "True" or "-1" reads as false without an
    // error.
    return Text(Index) == "1";
}

void PDBAppforgeRecord::BooleanValue(int16_t Index, bool value) {
    Slot(Index) = value ? "1" : "0";
}

int16_t PDBAppforgeRecord::IntegerValue(int16_t Index) const {
    const std::string& text = Text(Index);
    return OrZero<int16_t>(text, Index, TextToInteger);
}

void PDBAppforgeRecord::IntegerValue(int16_t Index, int16_t value) {
    Slot(Index) = NumberText(value);
}

int32_t PDBAppforgeRecord::LongValue(int16_t Index) const {
    const std::string& text = Text(Index);
    if (text.empty()) RaiseNoValue(Index, "a long");
    return TextToLong(text, Index);
}

void PDBAppforgeRecord::LongValue(int16_t Index, int32_t value) {
    Slot(Index) = NumberText(value);
}

double PDBAppforgeRecord::DoubleValue(int16_t Index) const {
    const std::string& text = Text(Index);
    return OrZero<double>(text, Index, TextToDouble);
}

void PDBAppforgeRecord::DoubleValue(int16_t Index, double value) {
    Slot(Index) = NumberText(value);
}

Currency PDBAppforgeRecord::CurrencyValue(int16_t Index) const {
    const std::string& text = Text(Index);
    return OrZero<Currency>(text, Index, TextToCurrency);
}

void PDBAppforgeRecord::CurrencyValue(int16_t Index, Currency value) {
    Slot(Index) = value.ToText();
}

float PDBAppforgeRecord::SingleValue(int16_t Index) const {
    const std::string& text = Text(Index);
    return OrZero<float>(text, Index, TextToSingle);
}

void PDBAppforgeRecord::SingleValue(int16_t Index, float value) {
    // A single has its own conversion because widening it to double exposes extra digits: 0.1f
    // becomes 0.10000000149011612.
    Slot(Index) = SingleText(value);
}

Date PDBAppforgeRecord::DateValue(int16_t Index) const {
    const std::string& text = Text(Index);
    if (text.empty()) RaiseNoValue(Index, "a date");
    return TextToDate(text, Index);
}

void PDBAppforgeRecord::DateValue(int16_t Index, Date value) {
    // The text form goes down to whole seconds, so a fraction of a second is lost on storing.
    Slot(Index) = value.ToText();
}

std::string PDBAppforgeRecord::StringValue(int16_t Index) const {
    return Text(Index);
}

void PDBAppforgeRecord::StringValue(int16_t Index, const std::string& value) {
    Slot(Index) = value;
}

std::shared_ptr<AppforgeSignature> PDBAppforgeRecord::SignatureValue(int16_t Index) const {
    // A new object on each call: changing it does not touch the record until it is stored again.
    auto signature = std::make_shared<AppforgeSignature>();
    signature->Signature(Text(Index));
    return signature;
}

void PDBAppforgeRecord::SignatureValue(int16_t Index,
                                       const std::shared_ptr<AppforgeSignature>& value) {
    // Taking the slot first reports a bad field number ahead of a missing signature; with a null
    // signature the old text stays.
    std::string& slot = Slot(Index);
    if (!value)
        Raise(errObjectNotSet, kSource,
              "field " + std::to_string(Index) + ": no signature to store");
    slot = value->Signature();
}

}  // namespace brisvel
