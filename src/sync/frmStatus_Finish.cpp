// The end of a sync run: the databases saved while the run can still fail, the sync times of a
// finished run, and the release of everything the run held.
#include <exception>
#include <string>

#include "brisvel/Error.h"
#include "brisvel/ISyncNotify.h"
#include "brisvel/PDBDatabase.h"
#include "brisvel/PDBFileSystem.h"
#include "common/IgnoreErrors.h"
#include "pdb/PDBFileSystemPC.h"
#include "platform/com/ComponentCall.h"
#include "registry/CConduitInfoHost.h"
#include "registry/CDeviceHost.h"
#include "sync/CLog.h"
#include "sync/InsideConduit.h"
#include "sync/RunState.h"
#include "sync/frmStatus.h"
#include "sync/oSyncInfoHost.h"

namespace brisvel {

bool frmStatus::CloseDatabases(std::string& sErrMsg) {
    std::shared_ptr<PDBFileSystem> files = SyncInfo ? SyncInfo->FileSystem() : nullptr;
    if (!files) return true;
    try {
        CloseEveryDatabase(*files);
        return true;
    } catch (const Error& e) {
        sErrMsg = "Save Error: " + Describe(e);
    }
    return false;
}

bool frmStatus::SyncFinish() {
    std::string ignored;
    return SyncFinish(ignored);
}

bool frmStatus::SyncFinish(std::string& sErrMsg) {
    InsideConduit inside;
    IgnoreErrors([&] {
        if (conduit_)
            platform::CallComponent([&] { conduit_->SynchronizeClose(); }, "SynchronizeClose",
                                    platform::kConduitNotAnError);
    });
    // The databases the conduit left open are saved now, while the run can still fail: a save
    // that did not happen must not be taken for a finished sync.
    std::string saveError;
    if (!CloseDatabases(saveError)) {
        sErrMsg = saveError;
        IgnoreErrors([&] { gLog().UpdateLog("Sync Failed: " + saveError, true); });
        SyncStop();
        IgnoreErrors([&] { Unload(); });
        return false;
    }
    IgnoreErrors([&] { gLog().UpdateLog("Sync Finished", true); });
    IgnoreErrors([&] {
        if (device_) device_->SyncDateTime(Date::Now());
    });
    IgnoreErrors([&] {
        if (conduitInfo_) conduitInfo_->SyncDateTime(Date::Now());
    });
    SyncStop();
    IgnoreErrors([&] { Unload(); });
    return true;
}

void frmStatus::SyncStop() {
    InsideConduit inside;  // releasing the conduit runs its code
    IgnoreErrors([&] {
        conduit_.reset();
        // The run's objects go with SyncInfo; releasing the file system saves its databases.
        if (SyncInfo) {
            oSyncInfoHost::FileSystem(*SyncInfo, nullptr);
            oSyncInfoHost::Device(*SyncInfo, nullptr);
            oSyncInfoHost::ConduitInfo(*SyncInfo, nullptr);
        }
        SyncInfo.reset();
        conduitInfo_.reset();
        device_.reset();
        ReleaseLog();
        gConduitList().reset();
    });
    ReleaseConnection();
    runLock_.reset();  // after the file system: its saves belong to the run
}

}  // namespace brisvel
