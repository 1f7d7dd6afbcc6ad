// Device paths and how they reach into the device folder. A device path names its folders from the
// root with "\" between them ("/" counts as "\"; empty names are passed over, so a path without a
// leading "\" counts from the root too: the device has no current folder). A path is refused with
// 87 when a name is "." or "..", or holds a control character or one of < > : " | ? *: so no
// ".." climbs out, and a PC path ("C:\x") is no device path ("/etc/passwd" is \etc\passwd of the
// device). Names are found without regard to case; a new entry keeps the case it was given.
// Symbolic links inside the device folder are never followed: a path through or to one is refused
// with 5 (access denied), and every step is opened relative to the one before with O_NOFOLLOW, so a
// link put in place meanwhile cannot lead out either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rapi/UniqueFd.h"

namespace brisvel::rapi {

// An entry of the device: the folder that holds it and its name there.
struct DeviceEntry {
    UniqueFd folder;   // opened to read
    std::string name;  // the existing entry's own spelling, or the name as given
    bool exists = false;
    bool isFolder = false;
};

class DevicePath {
  public:
    // Parses a device path; false with the device error 87 when it is not one.
    static bool Parse(std::u16string_view path, DevicePath& out);
    bool IsRoot() const { return names_.empty(); }
    const std::vector<std::string>& Names() const { return names_; }

    // Finds the entry below the device folder `rootFd`: 0, or 3 when a folder on the way is
    // missing, 5 for the root itself and for links, another device error when the PC's file
    // system fails.
    uint32_t Resolve(int rootFd, DeviceEntry& entry) const;

  private:
    std::vector<std::string> names_;  // UTF-8
};

// A device error for an errno of the PC's file system.
uint32_t DeviceErrorOf(int error);

}  // namespace brisvel::rapi
