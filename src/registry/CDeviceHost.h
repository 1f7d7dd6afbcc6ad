// CDeviceHost: the program's view of a run's device, with the setters a conduit does not reach.
#pragma once

#include "brisvel/CDevice.h"

namespace brisvel {

class CDeviceHost final : public CDevice {
  public:
    using CDevice::AppFolder;
    using CDevice::AppId;
    using CDevice::DeviceDateTime;
    using CDevice::DeviceName;
    using CDevice::DeviceType;
    using CDevice::SyncDateTime;
};

}  // namespace brisvel
