// Which stand-in device is attached to this PC, as the connection tool records it:
//
//   <Brisvel home>/activesync/attached      one line, the absolute path of the device folder
//   <Brisvel home>/activesync/settings.ini  ConnectWait=<milliseconds> (default 10000)
//
// A device folder stands for the device's file system; its settings and registry live beside it
// in <device folder>.device/ (see RapiDevice.h). Attaching and detaching raise brisvel::Error with
// a text naming the file or folder when they fail.
#pragma once

#include <chrono>
#include <string>

namespace brisvel::rapi {

// <Brisvel home>/activesync, resolved at each call.
std::string ActiveSyncFolder();
// Records `deviceFolder` (which must be an existing folder) as the attached device, replacing
// any other; gives the absolute path recorded.
std::string AttachDevice(const std::string& deviceFolder);
// Nothing is attached afterwards; detaching when nothing is attached does nothing.
void DetachDevice();
// The attached device folder; "" when none is.
std::string AttachedDeviceFolder();
// <Brisvel home>/activesync/attached, resolved at each call.
std::string AttachedRecordPath();

// How long a connection attempt waits for the attached device to answer: the value set with
// SetConnectWait in this process, else ConnectWait= of the settings file, else 10 s.
std::chrono::milliseconds ConnectWait();
// A negative value forgets the process's own value.
void SetConnectWait(std::chrono::milliseconds wait);

}  // namespace brisvel::rapi
