// The device interface: the connection and its errors, and the device's registry.
#include <chrono>

#include "platform/rapi/Rapi.h"
#include "platform/rapi/RapiConnection.h"
#include "platform/rapi/Utf16Text.h"

namespace brisvel::rapi {
namespace {

// Offers the connection calls and the registry calls of the device interface. The connection calls
// hand straight on to the process's RapiConnection. The registry calls first ask it for a
// connected device, then turn the key into a root and a path with KeyPlace and put the question to
// the device's registry store. They return their status directly and do not record it as the
// device error.
RapiConnection& Connection() {
    return RapiConnection::Process();
}

bool IsRoot(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// The root and path of a predefined or open key; false when it is neither.
bool KeyPlace(HKEY key, OpenKey& place) {
    if (IsRoot(key)) {
        place = OpenKey{key, ""};
        return true;
    }
    const OpenKey* open = Connection().Key(key);
    // A copy, so CeRegOpenKeyEx can extend the path without changing the key it started from.
    if (open != nullptr) place = *open;
    return open != nullptr;
}

// The bytes of a value as they cross to the PC: texts in UTF-16 with their closing 0.
std::vector<uint8_t> WireData(const platform::RegValue& value) {
    if (value.Type != REG_SZ && value.Type != platform::REG_EXPAND_SZ) return value.Data;
    std::u16string text = ToUtf16(platform::RegDataText(value.Data));
    // The closing 0 counts towards the size the caller sees: "Hi" crosses as 48 00 69 00 00 00,
    // low byte first, 6 bytes in all.
    text += u'\0';
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

}  // namespace

HRESULT CeRapiInitEx(RAPIINIT* init) {
    return Connection().Init(init);
}

HRESULT CeRapiUninit() {
    Connection().Uninit();
    return S_OK;
}

HRESULT CeRapiGetError() {
    return Connection().ConnectionError();
}

uint32_t CeGetLastError() {
    return Connection().DeviceError();
}

uint32_t WaitForRapiEvent(HANDLE event, uint32_t milliseconds) {
    return Connection().Wait(event, std::chrono::milliseconds(milliseconds));
}

int32_t CeRegOpenKeyEx(HKEY key, std::u16string_view subKey, uint32_t /*options*/,
                       uint32_t /*access*/, HKEY* result) {
    const RapiDevice* device = Connection().Device();
    if (device == nullptr) return ERROR_GEN_FAILURE;
    OpenKey place;
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    if (!KeyPlace(key, place)) return ERROR_INVALID_HANDLE;
    std::string below = FromUtf16(subKey);
    // The separator goes in only below a non-empty path: "Ident" under a root stays "Ident", and
    // "B" under "A" gives "A\B". An empty subkey opens the same place again under a new handle.
    if (!below.empty()) place.path += (place.path.empty() ? "" : "\\") + below;
    int32_t status = device->Registry().OpenKey(place.root, place.path);
    if (status == platform::ERROR_SUCCESS) *result = Connection().AddKey(place);
    return status;
}

int32_t CeRegQueryValueEx(HKEY key, std::u16string_view name, uint32_t* /*reserved*/,
                          uint32_t* type, uint8_t* data, uint32_t* size) {
    const RapiDevice* device = Connection().Device();
    if (device == nullptr) return ERROR_GEN_FAILURE;
    OpenKey place;
    if (!KeyPlace(key, place)) return ERROR_INVALID_HANDLE;
    if (size == nullptr && data != nullptr) return ERROR_INVALID_PARAMETER;
    platform::RegValue value;
    int32_t status = device->Registry().QueryValue(place.root, place.path, FromUtf16(name), value);
    if (status != platform::ERROR_SUCCESS) return status;
    std::vector<uint8_t> bytes = WireData(value);
    if (type != nullptr) *type = value.Type;
    auto needed = static_cast<uint32_t>(bytes.size());
    // Must be worked out before *size is overwritten with the size needed. With room for 4 bytes
    // and 6 needed, the caller gets ERROR_MORE_DATA, *size at 6 and its buffer untouched; with a
    // null buffer it gets the size and success.
    bool fits = size == nullptr || *size >= needed;
    if (size != nullptr) *size = needed;
    if (data == nullptr) return ERROR_SUCCESS;
    if (!fits) return ERROR_MORE_DATA;
    std::copy(bytes.begin(), bytes.end(), data);
    return ERROR_SUCCESS;
}

int32_t CeRegCloseKey(HKEY key) {
    if (Connection().Device() == nullptr) return ERROR_GEN_FAILURE;
    // The predefined keys are not in the handle table, so closing one succeeds and does nothing.
    if (IsRoot(key)) return ERROR_SUCCESS;
    // Close takes file handles too, so the key lookup comes first to keep this call from closing
    // an open file.
    return Connection().Key(key) != nullptr && Connection().Close(key) ? ERROR_SUCCESS
                                                                       : ERROR_INVALID_HANDLE;
}

}  // namespace brisvel::rapi
