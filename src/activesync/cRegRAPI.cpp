// Reads the device name through the device interface: the value's type and size first, then its
// data. Registry failures give "Unknown"; the key is closed again once the name is read.
#include "activesync/cRegRAPI.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "brisvel/Error.h"
#include "platform/rapi/Rapi.h"
#include "platform/rapi/Utf16Text.h"

namespace brisvel {

namespace {

constexpr const char* kSource = "cRegRAPI";
constexpr const char* kUnknown = "Unknown";
constexpr std::u16string_view kValue = u"Name";

// An open device key, closed when it goes.
class DeviceKey {
  public:
    explicit DeviceKey(rapi::HKEY key) : key_(key) {}
    ~DeviceKey() { rapi::CeRegCloseKey(key_); }
    DeviceKey(const DeviceKey&) = delete;
    DeviceKey& operator=(const DeviceKey&) = delete;
    rapi::HKEY Get() const { return key_; }

  private:
    rapi::HKEY key_;
};

// The text value, read into a buffer of as many characters as the value has bytes and cut at
// its first 0 character; a buffer with none (a size of 0) is an invalid call. The characters
// cross as little-endian UTF-16.
std::string QueryText(rapi::HKEY key, uint32_t size) {
    std::vector<uint8_t> bytes(size * size_t{2}, 0);
    uint32_t type = 0;
    if (rapi::CeRegQueryValueEx(key, kValue, nullptr, &type, bytes.data(), &size) != 0)
        return kUnknown;
    std::u16string text;
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const auto c = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
        if (c == u'\0') return rapi::FromUtf16(text);
        text += c;
    }
    Raise(errInvalidCall, kSource, "the device name's reported size is 0");
}

std::string QueryNumber(rapi::HKEY key) {
    uint8_t data[4] = {};
    uint32_t size = sizeof data;
    uint32_t type = 0;
    if (rapi::CeRegQueryValueEx(key, kValue, nullptr, &type, data, &size) != 0) return kUnknown;
    const uint32_t value = data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24;
    return std::to_string(static_cast<int32_t>(value));
}

}  // namespace

std::string cRegRAPI::DeviceName() const {
    rapi::HKEY opened = 0;
    if (rapi::CeRegOpenKeyEx(rapi::HKEY_LOCAL_MACHINE, u"Ident", 0, 0, &opened) != 0)
        return kUnknown;
    DeviceKey key(opened);
    uint32_t type = 0;
    uint32_t size = 0;
    rapi::CeRegQueryValueEx(key.Get(), kValue, nullptr, &type, nullptr, &size);
    if (type == rapi::REG_SZ) return QueryText(key.Get(), size);
    if (type == rapi::REG_DWORD) return QueryNumber(key.Get());
    return kUnknown;
}

}  // namespace brisvel
