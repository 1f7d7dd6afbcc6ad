// Opens and closes the device connection: the attempt is started, then its event is waited on,
// and only a device that has answered without an error counts as connected.
#include "activesync/modActiveSyncInit.h"

#include <cstdint>

#include "common/IgnoreErrors.h"
#include "platform/rapi/DeviceAttachment.h"
#include "platform/rapi/Rapi.h"

namespace brisvel::modActiveSyncInit {

namespace {

bool gConnected = false;

bool Failed(rapi::HRESULT result) {
    return result < 0;
}

bool Connect() {
    // The wait is read first, so that a bad setting fails before an attempt is started.
    const auto wait = static_cast<uint32_t>(rapi::ConnectWait().count());
    rapi::RAPIINIT init{sizeof(rapi::RAPIINIT), 0, 0};
    if (!Failed(rapi::CeRapiInitEx(&init)) && init.hrRapiInit == rapi::S_OK &&
        rapi::WaitForRapiEvent(init.heRapiInit, wait) == rapi::WAIT_OBJECT_0 &&
        init.hrRapiInit == rapi::S_OK)
        return true;
    rapi::CeRapiUninit();
    return false;
}

}  // namespace

bool ConnectDevice() {
    if (gConnected) return false;
    bool connected = false;
    // A run-time failure (the attached-device record or the settings cannot be read) is passed
    // over: it counts as a failure to connect.
    IgnoreErrors([&] { connected = Connect(); });
    gConnected = connected;
    return connected;
}

bool DisconnectDevice() {
    if (gConnected) rapi::CeRapiUninit();
    gConnected = false;
    return true;
}

bool IsDeviceConnected() {
    return gConnected;
}

}  // namespace brisvel::modActiveSyncInit
