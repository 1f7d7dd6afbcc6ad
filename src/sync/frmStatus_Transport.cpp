// The sync driver's transport steps: the run's device (on the PC, a Pocket PC over the device
// connection, or the handheld of a HotSync), its folders checked before the conduit starts, the
// lock that keeps two runs of one conduit and device apart, and the file system.
#include <chrono>
#include <filesystem>
#include <string>

#include "activesync/cRegRAPI.h"
#include "activesync/modActiveSyncInit.h"
#include "brisvel/Error.h"
#include "brisvel/FileLock.h"
#include "common/IgnoreErrors.h"
#include "common/Text.h"
#include "files/cFileRAPI.h"
#include "pdb/PDBFileSystemPC.h"
#include "pdsync/PDDirect.h"
#include "platform/paths/Paths.h"
#include "platform/paths/modUserName.h"
#include "registry/CDeviceHost.h"
#include "registry/SettingsStore.h"
#include "registry/cConduitList.h"
#include "sync/CLog.h"
#include "sync/PDBFileSystemPalm.h"
#include "sync/RunState.h"
#include "sync/frmStatus.h"
#include "sync/oSyncInfoHost.h"

namespace brisvel {
namespace {

// Where a conduit's own PC folder was named: its PCPath key, or else the conduit's answer.
std::string PcFolderOrigin(const cConduitList& list, const std::string& appId,
                           const std::string& folder) {
    if (SettingsStore::Read(list.FileName(), appId, "PCPath", "") == folder)
        return "(PCPath in [" + appId + "] of " + list.FileName() + ")";
    return "(the PC folder the conduit of '" + appId + "' names as its own)";
}

// True when folder is a folder; else the text of why the run cannot start, naming the folder
// and where it came from (origin). Nothing is made: see the callers.
bool FolderExists(const std::string& folder, const std::string& origin, std::string& sErrMsg) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (std::filesystem::is_directory(status)) return true;
    std::string why;
    if (status.type() == std::filesystem::file_type::not_found)
        why = "does not exist; make it, or correct the path, then run again";
    else if (error)
        why = "cannot be checked: " + error.message();
    else
        why = "is not a folder";
    sErrMsg = "The sync cannot start: the folder " + folder + " " + origin + " " + why + ".";
    return false;
}

// How long a run waits for another run of its conduit and device: [Brisvel] RunWait in
// Brisvel.ini (seconds), else the default.
std::chrono::milliseconds RunWait() {
    int64_t seconds = frmStatus::kRunWaitSeconds;
    IgnoreErrors([&] {
        int64_t value = 0;
        const std::string text = gConduitList()->GetSettings("RunWait", std::to_string(seconds));
        if (ParseInteger(Trim(text), value) && value >= 0 && value <= 3600) seconds = value;
    });
    return std::chrono::milliseconds(seconds * 1000);
}

}  // namespace

bool frmStatus::CheckPcFolder(const cConduitList& list, const std::string& appId,
                              const std::string& pcFolder, std::string& sErrMsg) {
    return FolderExists(pcFolder, PcFolderOrigin(list, appId, pcFolder), sErrMsg);
}

bool frmStatus::StartConduit(const std::string& icon, const std::string& className,
                             const std::string& pcFolder, std::string& sErrMsg) {
    const std::string saveFolder = saveFolder_;
    if (!saveFolder.empty() && !FolderExists(saveFolder, "(the -Save switch)", sErrMsg))
        return false;
    if (!CreateConduit(className, sErrMsg)) return false;
    dressingFailure_.clear();
    DressWindow(icon, className);
    IgnoreErrors([&] {
        if (!dressingFailure_.empty()) gLog().UpdateLog(dressingFailure_, true);
    });
    HideFileProgress();
    PrepareFileSystem(saveFolder.empty() ? pcFolder : saveFolder, pcFolder);
    return true;
}

bool frmStatus::PrepareDevice(std::string& beginLine, std::string& sErrMsg) {
    device_ = std::make_shared<CDeviceHost>();
    if (databaseFor_ == dftActiveSync) return PrepareActiveSync(beginLine, sErrMsg);
    if (databaseFor_ == dftPalmHotSync) return PrepareHotSync(beginLine, sErrMsg);
    device_->DeviceType(dtPC);
    IgnoreErrors([&] { device_->DeviceName(modUserName::CurrentUserName()); });
    device_->DeviceDateTime(Date::Now());
    beginLine = "Begin Sync to create files on PC:" + std::to_string(databaseFor_);
    return true;
}

bool frmStatus::PrepareActiveSync(std::string& beginLine, std::string& sErrMsg) {
    device_->DeviceType(dtActiveSync);
    if (!modActiveSyncInit::ConnectDevice()) {
        sErrMsg = "ActiveSync Failed to Initialize.  Unable to connect to device.";
        return false;
    }
    ownsConnection_ = true;
    IgnoreErrors([&] { device_->DeviceName(cRegRAPI().DeviceName()); });
    // The device's clock is read as the creation time of a file made on it for the purpose;
    // a device that cannot make one gives the zero date.
    Date clock(0.0);
    IgnoreErrors([&] {
        cFileRAPI probe;
        if (!probe.OpenTempFile()) return;
        clock = probe.CreateDateTime();
        probe.CloseFile();
        probe.DeleteFile();
    });
    device_->DeviceDateTime(clock);
    beginLine = "Begin Sync using ActiveSync";
    return true;
}

// The handheld of a HotSync run, through the sync library that the HotSync installed in this
// process: named after its user, with its own clock. Without a HotSync there is no library.
bool frmStatus::PrepareHotSync(std::string& beginLine, std::string& sErrMsg) {
    device_->DeviceType(dtHotSync);
    std::shared_ptr<pdsync::PDSyncContext> context;
    std::string why = "the Palm sync library gave no sync context";
    try {
        context = pdsync::PDLibrary::Current().NewSyncContext();
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (!context) {
        sErrMsg = "HotSync Failed to Initialize.  Unable to reach the handheld: " + why +
                  ". A Palm run (database type 0) is started by HotSync.";
        return false;
    }
    IgnoreErrors([&] { device_->DeviceName(context->SyncInformation()->UserName()); });
    IgnoreErrors([&] { device_->DeviceDateTime(context->DeviceDateTime()); });
    beginLine = "Begin Sync using HotSync";
    return true;
}

void frmStatus::PrepareFileSystem(const std::string& databaseFolder, const std::string& pcFolder) {
    if (databaseFor_ == dftPalmHotSync) {
        auto palm = std::make_shared<PDBFileSystemPalm>();
        palm->CreatorId(creatorId_);
        palm->DatabaseFor(databaseFor_);
        palm->Folder(pcFolder);
        oSyncInfoHost::FileSystem(*SyncInfo, palm);
        return;
    }
    auto fileSystem = std::make_shared<PDBFileSystemPC>();
    // An empty CePath leaves the PC folder as the folder of the databases (IndexFolder sets it).
    fileSystem->DatabaseFolder(databaseFor_ == dftActiveSync ? cePath_ : databaseFolder);
    fileSystem->IndexFolder(pcFolder);
    fileSystem->CreatorId(creatorId_);
    fileSystem->DatabaseFor(databaseFor_);
    if (databaseFor_ == dftActiveSync) {
        // From here the file system's teardown closes the connection, after its last save.
        fileSystem->ConnectionClose([] { modActiveSyncInit::DisconnectDevice(); });
        ownsConnection_ = false;
    }
    oSyncInfoHost::FileSystem(*SyncInfo, fileSystem);
}

void frmStatus::ReleaseConnection() {
    // A run that failed before its file system was made closes the connection itself.
    if (ownsConnection_) modActiveSyncInit::DisconnectDevice();
    ownsConnection_ = false;
}

bool frmStatus::LockRun(const std::string& sApplicationID, const std::string& pcFolder,
                        std::string& sErrMsg) {
    const std::string device = device_->DeviceName();
    const std::string folder = pcFolder + "/" + platform::CleanPathComponent(device);
    try {
        if (!platform::MakeFolders(folder))
            Raise(errApplication, "frmStatus", "cannot make the folder " + folder);
        runLock_ = std::make_unique<FileLock>(
            FileLock::Open(folder + "/Sync.lock", FileLock::kExclusive, true, RunWait()));
        return true;
    } catch (const Error& e) {
        if (e.Number() == FileLock::kErrLocked)
            sErrMsg = "Another sync of '" + sApplicationID + "' with the device '" + device +
                      "' is in progress; try again when it has finished.";
        else
            sErrMsg = "The sync of '" + sApplicationID + "' cannot start: " + e.Description();
        return false;
    }
}

}  // namespace brisvel
