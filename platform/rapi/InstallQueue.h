// Where CAB packages go on their way to a Pocket PC. The application manager copies each into
// the attached device's install folder, \Windows\AppMgr\Install (in the device folder: its
// Windows/AppMgr/Install, with existing folders found without regard to case); while no device
// is attached it queues them in <Brisvel home>/activesync/install-queue, and attaching a device
// delivers the queue. Files are written whole (AtomicFile), so a reader never sees a part.
#pragma once

#include <string>
#include <vector>

namespace brisvel::rapi {

inline constexpr const char* kDeviceInstallPath = "\\Windows\\AppMgr\\Install";

// <Brisvel home>/activesync/install-queue, resolved at each call (not created).
std::string InstallQueueFolder();
// The install folder inside a device folder, made when missing; raises brisvel::Error naming the
// folder when it cannot be made, or when a folder on the way is a symbolic link or no folder.
std::string DeviceInstallFolder(const std::string& deviceFolder);
// Copies a regular file into a folder under its own name, replacing a file of that name there;
// raises brisvel::Error naming the file and the reason.
void CopyInto(const std::string& file, const std::string& folder);
// Puts a file into the queue (made when missing).
void QueueFile(const std::string& file);
// The queued files' names, in order of name; none when there is no queue. Files whose names
// begin with "." (writes still under way) are not counted.
std::vector<std::string> QueuedFiles();
// Moves every queued file into the device's install folder and gives their names. A failure
// raises; the files delivered before it have left the queue, the rest stay queued.
std::vector<std::string> DeliverQueue(const std::string& deviceFolder);

}  // namespace brisvel::rapi
