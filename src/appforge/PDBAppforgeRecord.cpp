// Field values of an AppForge record: held as text, decoded from and encoded into the record's
// bytes by the declared types of the table's definition (layout in the header).
#include "brisvel/PDBAppforgeRecord.h"

#include <cmath>

#include "appforge/AppforgeValueText.h"
#include "brisvel/Error.h"
#include "brisvel/PDBUtils.h"
#include "common/Text.h"

namespace brisvel {

using namespace appforge;

namespace {

constexpr const char* kSource = "PDBAppforgeRecord";
constexpr bool kSwap = true;  // record numbers are most significant byte first

[[noreturn]] void RaiseInField(const Error& error, int16_t field) {
    Raise(error.Number(), kSource, "field " + std::to_string(field) + ": " + error.Description());
}

[[noreturn]] void RaiseNoValue(int16_t field, const char* type) {
    Raise(errTypeMismatch, kSource,
          "field " + std::to_string(field) + " has no value to read as " + type);
}

bool IsNumberType(eFieldTypes type) {
    switch (type) {
        case eByteField:
        case eIntegerField:
        case eLongField:
        case eFloatField:
        case eDoubleField:
        case eCurrencyField:
        case eDateField:
            return true;
        default:
            return false;
    }
}

// The text a Value set stores for a type other than byte and Boolean.
std::string VariantText(const Variant& value, eFieldTypes type) {
    if (value.Holds<bool>() && IsNumberType(type)) return value.Get<bool>() ? "-1" : "0";
    if (value.Holds<float>()) return SingleText(value.Get<float>());
    return value.ToText();
}

bool EqualsZero(const Variant& value) {
    if (value.Holds<std::string>()) {
        double number;
        return ParseNumber(Trim(value.Get<std::string>()), number) && number == 0;
    }
    return value.ToDouble() == 0;
}

}  // namespace

void PDBAppforgeRecord::AppforgeDefinition(std::shared_ptr<PDBAppforgeDefinition> value) {
    definition_ = std::move(value);
    Clear();
}

void PDBAppforgeRecord::Clear() {
    values_.assign(static_cast<size_t>(FieldCount()) + 1, {});
}

int16_t PDBAppforgeRecord::FieldCount() const {
    return definition_ ? definition_->FieldCount() : int16_t{0};
}

eFieldTypes PDBAppforgeRecord::TypeOf(int16_t Index) const {
    return definition_->FieldType(Index);
}

const std::string& PDBAppforgeRecord::Text(int16_t Index) const {
    static const std::string kEmpty;
    if (Index < 0 || Index > FieldCount())
        Raise(errSubscript, kSource,
              "field " + std::to_string(Index) + " of " + std::to_string(FieldCount()));
    return static_cast<size_t>(Index) < values_.size() ? values_[static_cast<size_t>(Index)]
                                                       : kEmpty;
}

std::string& PDBAppforgeRecord::Slot(int16_t Index) {
    Text(Index);  // checks the number
    if (values_.size() <= static_cast<size_t>(Index))
        values_.resize(static_cast<size_t>(Index) + 1);
    return values_[static_cast<size_t>(Index)];
}

bool PDBAppforgeRecord::HasValue(int16_t Index) const {
    return !Text(Index).empty();
}

int32_t PDBAppforgeRecord::DataLength() const {
    int32_t length = 0;
    for (int16_t i = 1; i <= FieldCount(); ++i) {
        switch (TypeOf(i)) {
            case eByteField:
            case eBooleanField:
                length += 1;
                break;
            case eIntegerField:
                length += 2;
                break;
            case eLongField:
            case eFloatField:
            case eDateField:
                length += 4;
                break;
            case eDoubleField:
            case eCurrencyField:
                length += 8;
                break;
            case eStringField:
            case eSignatureField:
                length += PDBUtils::UTF8Length(Text(i)) + 1;
                break;
            default:
                break;
        }
    }
    return length;
}

void PDBAppforgeRecord::ByteStream(std::shared_ptr<PDBByteStream> value) {
    if (!value) Raise(errObjectNotSet, kSource, "no byte stream to decode");
    stream_ = std::move(value);
    Decode();
}

void PDBAppforgeRecord::Decode() {
    Clear();
    const PDBByteStream& stream = *stream_;
    int32_t at = 0;
    for (int16_t i = 1; i <= FieldCount(); ++i) {
        std::string text;
        try {
            switch (TypeOf(i)) {
                case eByteField:
                case eBooleanField: {
                    uint8_t b;
                    stream.GetByte(b, at);
                    text = TypeOf(i) == eByteField ? std::to_string(b) : (b != 0 ? "1" : "0");
                    break;
                }
                case eIntegerField: {
                    int16_t v;
                    stream.ByteToInteger(v, at, kSwap);
                    text = NumberText(v);
                    break;
                }
                case eLongField: {
                    int32_t v;
                    stream.ByteToLong(v, at, kSwap);
                    text = NumberText(v);
                    break;
                }
                case eFloatField: {
                    float v;
                    stream.ByteToSingle(v, at, kSwap);
                    text = SingleText(v);
                    break;
                }
                case eDoubleField: {
                    double v;
                    stream.ByteToDouble(v, at, kSwap);
                    text = NumberText(v);
                    break;
                }
                case eCurrencyField: {
                    Currency v;
                    stream.ByteToCurrency(v, at, kSwap);
                    text = v.ToText();
                    break;
                }
                case eDateField: {
                    int32_t v;
                    stream.ByteToLong(v, at, kSwap);
                    text = RecordSecondsToDate(v).ToText();
                    break;
                }
                case eStringField:
                case eSignatureField:
                    stream.ByteToString(text, at);
                    break;
                default:
                    continue;
            }
        } catch (const Error& error) {
            if (error.Number() != errSubscript) RaiseInField(error, i);
            Raise(errSubscript, kSource,
                  "field " + std::to_string(i) + ": the record ends before its value (offset " +
                      std::to_string(at) + ")");
        }
        values_[static_cast<size_t>(i)] = std::move(text);
    }
}

std::shared_ptr<PDBByteStream> PDBAppforgeRecord::ByteStream() {
    // Every value is converted before a byte is written, so a failure leaves the stream alone.
    const int16_t count = FieldCount();
    std::vector<Variant> converted(static_cast<size_t>(count) + 1);
    std::vector<std::pair<int16_t, const char*>> defaults;
    for (int16_t i = 1; i <= count; ++i) {
        const eFieldTypes type = TypeOf(i);
        std::string text = Text(i);
        if (text.empty() && IsNumberType(type)) {
            text = type == eDateField ? kRecordEpochText : "0";
            defaults.emplace_back(i, type == eDateField ? kRecordEpochText : "0");
        }
        Variant& v = converted[static_cast<size_t>(i)];
        switch (type) {
            case eByteField:
                v = TextToByte(text, i);
                break;
            case eIntegerField:
                v = TextToInteger(text, i);
                break;
            case eLongField:
                v = TextToLong(text, i);
                break;
            case eFloatField:
                v = TextToSingle(text, i);
                break;
            case eDoubleField:
                v = TextToDouble(text, i);
                break;
            case eCurrencyField:
                v = TextToCurrency(text, i);
                break;
            case eDateField:
                v = DateToRecordSeconds(TextToDate(text, i), i);
                break;
            case eBooleanField:
                v = text == "1";
                break;
            default:
                break;
        }
    }
    const int32_t length = DataLength();
    if (length < 1) Raise(errSubscript, kSource, "the record has no field bytes to encode");
    for (const auto& [index, text] : defaults) values_[static_cast<size_t>(index)] = text;

    if (!stream_) stream_ = std::make_shared<PDBByteStream>();
    PDBByteStream& stream = *stream_;
    stream.Resize(length);
    int32_t at = 0;
    for (int16_t i = 1; i <= count; ++i) {
        const Variant& v = converted[static_cast<size_t>(i)];
        switch (TypeOf(i)) {
            case eByteField:
                stream.SetByte(v.Get<uint8_t>(), at);
                break;
            case eBooleanField:
                stream.SetByte(v.Get<bool>() ? 255 : 0, at);
                break;
            case eIntegerField:
                stream.IntegerToByte(v.Get<int16_t>(), at, kSwap);
                break;
            case eLongField:
            case eDateField:
                stream.LongToByte(v.Get<int32_t>(), at, kSwap);
                break;
            case eFloatField:
                stream.SingleToByte(v.Get<float>(), at, kSwap);
                break;
            case eDoubleField:
                stream.DoubleToByte(v.Get<double>(), at, kSwap);
                break;
            case eCurrencyField:
                stream.CurrencyToByte(v.Get<Currency>(), at, kSwap);
                break;
            case eStringField:
            case eSignatureField:
                stream.StringToByte(Text(i), at);
                break;
            default:
                break;
        }
    }
    return stream_;
}

Variant PDBAppforgeRecord::Value(int16_t Index) const {
    if (Index < 1 || Index > FieldCount())
        Raise(errSubscript, kSource,
              "field " + std::to_string(Index) + " of " + std::to_string(FieldCount()));
    const std::string& text = Text(Index);
    switch (TypeOf(Index)) {
        case eByteField:
            return ByteValue(Index);
        case eIntegerField:
            return IntegerValue(Index);
        case eLongField:
            return text.empty() ? int32_t{0} : TextToLong(text, Index);
        case eFloatField:
            return SingleValue(Index);
        case eDoubleField:
            return DoubleValue(Index);
        case eCurrencyField:
            return CurrencyValue(Index);
        case eStringField:
        case eSignatureField:
            return text;
        case eBooleanField:
            if (text.empty()) RaiseNoValue(Index, "a Boolean");
            return TextToDouble(text, Index) != 0;
        case eDateField:
            return text.empty() ? Date() : TextToDate(text, Index);
        default:
            return Variant();
    }
}

void PDBAppforgeRecord::Value(int16_t Index, const Variant& value) {
    if (Index < 1 || Index > FieldCount())
        Raise(errSubscript, kSource,
              "field " + std::to_string(Index) + " of " + std::to_string(FieldCount()));
    std::string& slot = Slot(Index);
    if (value.IsEmpty() || value.IsNull() || value.IsObject() || (value.Type() & vbArray) != 0) {
        slot.clear();
        return;
    }
    const eFieldTypes type = TypeOf(Index);
    try {
        switch (type) {
            case eByteField:
                slot = NumberText(value.ToInteger());
                break;
            case eBooleanField:
                slot = EqualsZero(value) ? "0" : "1";
                break;
            case eIntegerField:
            case eLongField:
            case eFloatField:
            case eStringField:
            case eDateField:
            case eDoubleField:
            case eCurrencyField:
            case eSignatureField:
                slot = VariantText(value, type);
                break;
            default:
                break;
        }
    } catch (const Error& error) {
        RaiseInField(error, Index);
    }
}

uint8_t PDBAppforgeRecord::ByteValue(int16_t Index) const {
    const std::string& text = Text(Index);
    if (text.empty()) RaiseNoValue(Index, "a byte");
    return TextToByte(text, Index);
}

void PDBAppforgeRecord::ByteValue(int16_t Index, uint8_t value) {
    Slot(Index) = std::to_string(value);
}

bool PDBAppforgeRecord::BooleanValue(int16_t Index) const {
    return Text(Index) == "1";
}

void PDBAppforgeRecord::BooleanValue(int16_t Index, bool value) {
    Slot(Index) = value ? "1" : "0";
}

int16_t PDBAppforgeRecord::IntegerValue(int16_t Index) const {
    const std::string& text = Text(Index);
    return text.empty() ? int16_t{0} : TextToInteger(text, Index);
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
    return text.empty() ? 0.0 : TextToDouble(text, Index);
}

void PDBAppforgeRecord::DoubleValue(int16_t Index, double value) {
    Slot(Index) = NumberText(value);
}

Currency PDBAppforgeRecord::CurrencyValue(int16_t Index) const {
    const std::string& text = Text(Index);
    return text.empty() ? Currency() : TextToCurrency(text, Index);
}

void PDBAppforgeRecord::CurrencyValue(int16_t Index, Currency value) {
    Slot(Index) = value.ToText();
}

float PDBAppforgeRecord::SingleValue(int16_t Index) const {
    const std::string& text = Text(Index);
    return text.empty() ? 0.0f : TextToSingle(text, Index);
}

void PDBAppforgeRecord::SingleValue(int16_t Index, float value) {
    Slot(Index) = SingleText(value);
}

Date PDBAppforgeRecord::DateValue(int16_t Index) const {
    const std::string& text = Text(Index);
    if (text.empty()) RaiseNoValue(Index, "a date");
    return TextToDate(text, Index);
}

void PDBAppforgeRecord::DateValue(int16_t Index, Date value) {
    Slot(Index) = value.ToText();
}

std::string PDBAppforgeRecord::StringValue(int16_t Index) const {
    return Text(Index);
}

void PDBAppforgeRecord::StringValue(int16_t Index, const std::string& value) {
    Slot(Index) = value;
}

std::shared_ptr<AppforgeSignature> PDBAppforgeRecord::SignatureValue(int16_t Index) const {
    auto signature = std::make_shared<AppforgeSignature>();
    signature->Signature(Text(Index));
    return signature;
}

void PDBAppforgeRecord::SignatureValue(int16_t Index,
                                       const std::shared_ptr<AppforgeSignature>& value) {
    std::string& slot = Slot(Index);
    if (!value)
        Raise(errObjectNotSet, kSource,
              "field " + std::to_string(Index) + ": no signature to store");
    slot = value->Signature();
}

}  // namespace brisvel
