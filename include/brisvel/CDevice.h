// CDevice: the device of a run (name, kind, clock) and its settings file DeviceStore.ini, kept in a
// folder named after the device inside the conduit's folder.
#pragma once

#include <string>

#include "brisvel/Date.h"
#include "brisvel/Enums.h"
#include "brisvel/Export.h"
#include "brisvel/SettingsFile.h"

namespace brisvel {

class BRISVEL_EXPORT CDevice : public SettingsFile {
  public:
    const std::string& DeviceName() const { return deviceName_; }
    eDeviceType DeviceType() const { return deviceType_; }
    // The device's clock now: the reading stored at the start of the run plus the time passed on
    // the PC since; the PC's present time when no reading was stored.
    Date DeviceDateTime() const;
    // SyncDateTime, GetSettings and SaveSettings act on DeviceStore.ini, whose path comes from
    // the current folder and device name. The device name comes from the device, so it is
    // cleaned into one folder name that stays inside the conduit's folder.
    std::string StoreFileName() const override;

  protected:
    // Host-only setters.
    void DeviceName(const std::string& value) { deviceName_ = value; }
    void DeviceType(eDeviceType value) { deviceType_ = value; }
    void DeviceDateTime(Date value);
    void AppId(const std::string& value) { appId_ = value; }
    void AppFolder(const std::string& value) { appFolder_ = value; }
    const std::string& AppId() const { return appId_; }
    const std::string& AppFolder() const { return appFolder_; }

  private:
    std::string deviceName_;
    eDeviceType deviceType_ = dtHotSync;
    Date reading_;
    Date readingTime_;
    std::string appId_;
    std::string appFolder_;
};

}  // namespace brisvel
