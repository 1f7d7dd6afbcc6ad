// RapiDevice: one stand-in device, a folder that stands for the device's file system ("\" is the
// folder itself), with what the device keeps beside its files in <device folder>.device/:
//
//   settings.ini                       the device's settings (DeviceSettings.h)
//   registry/HKEY_LOCAL_MACHINE.reg    its registry, in the registry store's REGEDIT4 form (for
//                                      example [HKEY_LOCAL_MACHINE\Ident] "Name"="Pocket_PC")
//
// The device's clock runs ClockOffset seconds from the PC's. The folder's files keep PC times, and
// the device sees each one shifted by the offset, so a file it makes now reads as the device's now
// and a time it sets reads back as set. Creation times are the file system's birth time, or the
// time set through the device, kept as the local files keep theirs (user.brisvel.created).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/rapi/DeviceSettings.h"
#include "platform/rapi/RapiTypes.h"
#include "platform/rapi/UniqueFd.h"
#include "platform/registry/RegistryStore.h"

namespace brisvel::rapi {

class RapiDevice {
  public:
    // Opens the device folder and reads its settings; raises brisvel::Error naming the folder or
    // the settings file when either cannot be read.
    explicit RapiDevice(std::string folder);

    const std::string& Folder() const { return folder_; }
    int RootFd() const { return root_.Get(); }
    const DeviceSettings& Settings() const { return settings_; }
    const platform::RegistryStore& Registry() const { return registry_; }
    // <device folder>.device
    static std::string SideFolder(const std::string& folder) { return folder + ".device"; }

    // The device's clock, and the PC times of the folder's files as the device sees them.
    FILETIME Now() const;
    FILETIME ToDevice(const timespec& pcTime) const;
    timespec ToPc(const FILETIME& deviceTime) const;
    // The creation, last access and last write times of an open file; false when they cannot be
    // read.
    bool ReadTimes(int fd, FILETIME& created, FILETIME& accessed, FILETIME& written) const;
    // Sets the times given (null: left as they are); false when the PC refuses.
    bool WriteTimes(int fd, const FILETIME* created, const FILETIME* accessed,
                    const FILETIME* written) const;

    // Whether the device's files may grow by `bytes` more without passing StorageLimit.
    bool HasRoom(int64_t bytes) const;

  private:
    std::string folder_;
    UniqueFd root_;
    DeviceSettings settings_;
    platform::RegistryStore registry_;
};

}  // namespace brisvel::rapi
