// oSyncInfo: what a conduit receives for one sync run. It reaches the run's file system, device
// and application information, reports progress in the status window, writes to the run's log,
// and tells whether the user cancelled. Only the host creates it and sets its objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "brisvel/Export.h"
#include "brisvel/Variant.h"

namespace brisvel {

class PDBFileSystem;
class CDevice;
class CConduitInfo;
class oSyncInfoHost;

class BRISVEL_EXPORT oSyncInfo : public Object {
  public:
    oSyncInfo(const oSyncInfo&) = delete;
    oSyncInfo& operator=(const oSyncInfo&) = delete;

    std::shared_ptr<PDBFileSystem> FileSystem() const { return fileSystem_; }
    std::shared_ptr<CConduitInfo> ConduitInfo() const { return conduitInfo_; }
    std::shared_ptr<CDevice> Device() const { return device_; }
    // True once the user pressed Cancel or tried to close the status window, until the next
    // UpdateStatusMain.
    bool CancelSync() const { return cancel_; }

    // Shows the status window when it is not shown yet, sets the main line to Value, empties the
    // detail line, and clears the cancel flag (the Cancel button keeps its state).
    void UpdateStatusMain(const std::string& Value);
    // Sets the detail line and processes pending window events.
    void UpdateStatusDetail(const std::string& Value);
    // Starts the bar for a new task of Value steps (0..Value, at 0); 0 leaves a bar 0..1 at 0.
    void UpdateStatusMaxBar(int32_t Value);
    // Moves the bar Value steps on when it stays strictly below the maximum; else nothing.
    void UpdateStatusIncrementBar(int32_t Value);
    // Puts the bar at Value when Value is strictly below the maximum; else nothing.
    void UpdateStatusBarValue(int32_t Value);
    // Appends Value to the run's log, without a time stamp.
    void UpdateLog(const std::string& Value);

  private:
    friend class oSyncInfoHost;
    oSyncInfo() = default;

    std::shared_ptr<PDBFileSystem> fileSystem_;
    std::shared_ptr<CDevice> device_;
    std::shared_ptr<CConduitInfo> conduitInfo_;
    bool cancel_ = false;
};

}  // namespace brisvel
