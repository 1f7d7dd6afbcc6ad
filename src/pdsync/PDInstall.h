// The install object: queues a Palm file (a PDB database or a PRC application) for a HotSync
// user, to be installed on that user's handheld at its next HotSync. The queue is the folder
// <home>/HotSync/<user>/Install/, which holds a copy of each queued file under its own name (a
// file queued again replaces the earlier copy).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdsync/HotSyncRegistry.h"

namespace brisvel::pdsync {

class PDInstall {
  public:
    explicit PDInstall(HotSyncRegistry registry = HotSyncRegistry())
        : registry_(std::move(registry)) {}

    // The first install operation: checks the file and queues it. The second makes sure it is
    // queued, queuing it when the first did not, and raises what stands in the way; a caller
    // that needs to know takes the second's word. Both raise kErrNoSuchUser for an unknown user
    // and kErrInstallRefused, naming the file, for a path with a ".." part, a missing file, or a
    // file that is not a well-formed PDB or PRC (by its extension and its content); nothing is
    // queued then. "\" in the path separates folders as "/" does.
    void Install(int32_t userId, const std::string& path) const;
    void InstallFile(int32_t userId, const std::string& path) const;

    // The names of the files queued for the user, in name order.
    static std::vector<std::string> QueuedFiles(const std::string& userName);
    // The queued copy's path.
    static std::string QueuedPath(const std::string& userName, const std::string& fileName);

  private:
    HotSyncRegistry registry_;
};

}  // namespace brisvel::pdsync
