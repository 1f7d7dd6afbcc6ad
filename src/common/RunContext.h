// What engine code may ask of the sync run in progress without knowing the windows: the device's
// name and type, the run's file system, whether the user cancelled, the file-transfer progress
// display, and processing pending window events. The sync run installs its context while it
// runs; without one, CurrentRun() answers as for no run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "brisvel/Enums.h"

namespace brisvel {

class PDBFileSystem;

class RunContext {
  public:
    virtual ~RunContext() = default;

    virtual std::string DeviceName() const = 0;
    virtual eDeviceType DeviceType() const = 0;
    virtual std::shared_ptr<PDBFileSystem> FileSystem() const = 0;
    virtual bool CancelSync() const = 0;
    // The file-transfer progress display (bUpload: from the device to the PC).
    virtual void ShowFileProgress(const std::string& sFileName, int32_t iMax, bool bUpload) = 0;
    virtual void UpdateFileProgress(int32_t Value) = 0;
    virtual void HideFileProgress() = 0;
    virtual void DoEvents() = 0;
};

// The run in progress, or, when none is, a context whose device is named after the user who runs
// the process (CurrentUserName), of type dtPC, with no file system, never cancelled, showing no
// progress, and processing window events through the UI services.
RunContext& CurrentRun();
// The context that answers when no run is in progress. It is not defined here: the platform layer
// (platform/ui) provides it, so that this layer needs neither the user's name nor the UI services.
RunContext& NoRunContext();
bool RunInProgress();
// Installs the context of a run; nullptr ends it. Clearing a context that is not the installed
// one changes nothing, so a run that ends late cannot remove its successor.
void SetCurrentRun(RunContext* run);
void ClearCurrentRun(RunContext* run);

}  // namespace brisvel
