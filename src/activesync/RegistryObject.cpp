// RegistryObject over the key handles of platform/registry: the conversions between registry
// values and Variants.
#include "activesync/RegistryObject.h"

#include <algorithm>
#include <span>

namespace brisvel {

using namespace platform;

namespace {

int32_t LittleEndian(std::span<const uint8_t> data) {
    uint32_t value = 0;
    for (size_t i = data.size(); i-- > 0;) value = (value << 8) | data[i];
    return static_cast<int32_t>(value);
}

std::string AsText(std::span<const uint8_t> data) {
    return std::string(data.begin(), data.end());
}

// A multi-text value: its texts without the 0 that ends the last one and the 0 that ends the
// list, so that what ToMultiSZ wrote reads back as the same array. (Splitting the whole data
// would add empty texts at each reading, and an array written back would grow every time.)
std::vector<std::string> MultiTextOf(std::span<const uint8_t> data) {
    std::string text = AsText(data);
    if (text == std::string(1, '\0')) return {};  // the empty array
    for (int i = 0; i < 2 && !text.empty() && text.back() == '\0'; ++i) text.pop_back();
    return RegistryObject::GetMultiSZ(text);
}

Variant BinaryOf(const std::vector<uint8_t>& data) {
    switch (data.size()) {
        case 4:
            return LittleEndian(data);
        case 2:
            return static_cast<int16_t>(LittleEndian(data));
        case 1:
            return data[0];
        default:
            return data;
    }
}

Variant Convert(uint32_t type, const std::vector<uint8_t>& data) {
    switch (type) {
        case REG_SZ:
            return RegDataText(data);
        case REG_MULTI_SZ:
            return MultiTextOf(data);
        case REG_DWORD:
            return LittleEndian(std::span(data).first(std::min<size_t>(data.size(), 4)));
        case REG_BINARY:
            return BinaryOf(data);
        default:
            return AsText(data);
    }
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

RegistryObject::Key RegistryObject::OpenKey(Key KeyRoot, const std::string& KeyName,
                                            bool ReadOnly) const {
    Key result = kNoKey;
    const uint32_t access = ReadOnly ? KEY_READ : KEY_ALL_ACCESS;
    if (RegCreateKeyEx(KeyRoot, KeyName, access, result) != ERROR_SUCCESS) return kNoKey;
    return result;
}

void RegistryObject::CloseKey(Key KeyVal) const {
    RegCloseKey(KeyVal);
}

Variant RegistryObject::GetValue(Key KeyVal, const std::string& szValue,
                                 const std::optional<Variant>& DefaultValue) const {
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
    // A value that cannot be read counts as missing, as one of size 0 does.
    if (RegQueryValueEx(KeyVal, szValue, &type, &data) != ERROR_SUCCESS) data.clear();
    if (!data.empty()) return Convert(type, data);
    if (!DefaultValue || DefaultValue->IsEmpty()) return Variant();
    // Stored only where the key may be written; a read-only key refuses it, and either way the
    // default is the answer.
    SetValue(KeyVal, szValue, *DefaultValue);
    return *DefaultValue;
}

int32_t RegistryObject::SetValue(Key KeyVal, const std::string& szValue,
                                 const Variant& value) const {
    uint32_t type = REG_SZ;
    std::vector<uint8_t> data;
    switch (static_cast<int>(value.Type())) {
        case vbEmpty:
        case vbNull:
        case vbObject:
            return ERROR_SUCCESS;
        case vbString | vbArray:
            type = REG_MULTI_SZ;
            data = Bytes(ToMultiSZ(value.Get<std::vector<std::string>>()));
            break;
        case vbByte | vbArray:
            type = REG_BINARY;
            data = value.Get<std::vector<uint8_t>>();
            break;
        case vbString:
            data = RegTextData(value.Get<std::string>());
            break;
        case vbByte:
            type = REG_BINARY;
            data = {value.Get<uint8_t>()};
            break;
        case vbInteger:
        case vbLong:
            type = REG_DWORD;
            data = RegDwordData(static_cast<uint32_t>(value.ToLong()));
            break;
        case vbBoolean:
            type = REG_BINARY;
            data = {static_cast<uint8_t>(value.Get<bool>() ? 1 : 0)};
            break;
        default:
            data = RegTextData(value.ToText());
            break;  // floats, currency, dates
    }
    return RegSetValueEx(KeyVal, szValue, type, data);
}

int32_t RegistryObject::DeleteValue(Key KeyVal, const std::string& szValue) const {
    return RegDeleteValue(KeyVal, szValue);
}

int32_t RegistryObject::DeleteKey(Key KeyVal, const std::string& szSubKey) const {
    return RegDeleteKey(KeyVal, szSubKey);
}

std::vector<std::string> RegistryObject::GetMultiSZ(const std::string& text) {
    std::vector<std::string> texts(1);
    for (char c : text) {
        if (c == '\0')
            texts.emplace_back();
        else
            texts.back() += c;
    }
    return texts;
}

std::string RegistryObject::ToMultiSZ(const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& element : texts) {
        text += element;
        text += '\0';
    }
    text += '\0';
    return text;
}

}  // namespace brisvel
