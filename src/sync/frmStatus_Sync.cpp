// The sync driver: BeginSync turns an application id and a database type into one run of a
// conduit; SyncFinish ends a successful run, SyncStop releases a run.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "brisvel/CConduitInfo.h"
#include "brisvel/CDevice.h"
#include "brisvel/Error.h"
#include "brisvel/ISyncNotify.h"
#include "brisvel/PDBDatabase.h"
#include "brisvel/PDBFileSystem.h"
#include "common/Text.h"
#include "pdb/PDBFileSystemPC.h"
#include "platform/com/CreateObject.h"
#include "platform/paths/Paths.h"
#include "platform/ui/UiServices.h"
#include "registry/SettingsStore.h"
#include "registry/cConduitList.h"
#include "startup/modMain.h"
#include "startup/modUserName.h"
#include "sync/CLog.h"
#include "sync/IgnoreErrors.h"
#include "sync/frmStatus.h"
#include "sync/oSyncInfoHost.h"

namespace brisvel {
namespace {

constexpr const char* kCrLf = "\r\n";

// The text a conduit's failure is reported with: its number, source and description. Called
// inside a catch block; what is not a brisvel::Error is reported with the conduit's class name
// as its source, whatever was thrown.
std::string ConduitErrorText(const std::string& className) {
    try {
        throw;
    } catch (const Error& error) {
        return "Conduit Error: " + std::to_string(error.Number()) + " (" + error.Source() + ") " +
               error.Description();
    } catch (const std::exception& e) {
        return "Conduit Error: " + std::to_string(errApplication) + " (" + className + ") " +
               e.what();
    } catch (...) {
        return "Conduit Error: " + std::to_string(errApplication) + " (" + className +
               ") the conduit failed with an exception that is not an error";
    }
}

// The conduit's index in the list, with a class name; 0 with the failure's text. The texts name
// the Brisvel.ini that was read, for a user who has more than one home.
int16_t FindConduit(const cConduitList& list, const std::string& id, std::string& sErrMsg) {
    const int16_t index = list.FindAppId(id);
    if (index == 0 && !list.LoadError().empty()) {
        sErrMsg = "Brisvel.ini cannot be read: " + list.LoadError();
        return 0;
    }
    if (index == 0) {
        sErrMsg = "This Application '" + id + "' is not registered with Brisvel." + kCrLf +
                  "Ini File: " + list.FileName();
        return 0;
    }
    if (list.ClassId(index).empty()) {
        sErrMsg = "Unable to find this ActiveX ClassID to create the conduit." +
                  std::string(kCrLf) + "ApplicationId: " + id + kCrLf +
                  "Ini File: " + list.FileName();
        return 0;
    }
    return index;
}

// The line naming the module of a class that failed, when one is registered for it.
std::string ModuleLine(const std::string& className) {
    const std::string module = platform::ModulePathOf(className);
    return module.empty() ? std::string() : kCrLf + std::string("Module: ") + module;
}

// The reason a creation failed, from inside a catch block: the error's description.
std::string FailureReason() {
    try {
        throw;
    } catch (const Error& error) {
        return error.Description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not an error";
    }
}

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
        const std::string text =
            modMain::gConduitList()->GetSettings("RunWait", std::to_string(seconds));
        if (ParseInteger(Trim(text), value) && value >= 0 && value <= 3600) seconds = value;
    });
    return std::chrono::milliseconds(seconds * 1000);
}

// A conduit that ends the program itself (exit) in one of its calls must not leave the run
// looking finished: the exit status becomes a failure.
std::atomic<int> gInsideConduit{0};

void FailAnUnfinishedRun() {
    if (gInsideConduit == 0) return;
    static const char text[] = "brisvel: the conduit ended the program during the sync run\n";
    [[maybe_unused]] ssize_t written = ::write(2, text, sizeof text - 1);
    ::_exit(1);
}

// Marks the driver's operations, which call into the conduit's module (the conduit list asks it
// too), for as long as they last.
class InsideConduit {
  public:
    InsideConduit() {
        static const bool registered = std::atexit(FailAnUnfinishedRun) == 0;
        (void)registered;
        ++gInsideConduit;
    }
    ~InsideConduit() { --gInsideConduit; }
    InsideConduit(const InsideConduit&) = delete;
    InsideConduit& operator=(const InsideConduit&) = delete;
};

}  // namespace

std::string frmStatus::UsageText() {
    const char* lines[] = {
        "No Application ID Supplied.",
        "Brisvel -AppId {application id} -Database {Database type}",
        "",
        "AppId = The Application Id to find the settings in Brisvel.ini",
        "Database = the type of database we create PDB files for.",
        "    0- Palm HotSync",
        "    1- Palm VFS",
        "    2- Pocket PC",
        "    3- Symbian",
        "    4- Windows PC (Default)",
        "    5- ActiveSync",
    };
    std::string text;
    for (const char* line : lines) text += (text.empty() ? "" : kCrLf) + std::string(line);
    return text;
}

bool frmStatus::BeginSync(std::string sApplicationID, int16_t DatabaseFor, std::string& sErrMsg) {
    using modMain::gConduitList;
    InsideConduit inside;
    // A run needs a loaded window with a fresh SyncInfo (a window used before has let go of its).
    Load();
    if (!SyncInfo) {
        SyncInfo = oSyncInfoHost::Create();
        oSyncInfoHost::CancelSync(*SyncInfo, false);
        cmdCancel.Enabled(true);
    }
    if (sApplicationID.empty() && DatabaseFor == dftPalmHotSync) {
        sErrMsg = "No Application ID found for the CreatorID supplied by HotSync.";
        return false;
    }
    if (sApplicationID.empty()) {
        sErrMsg = UsageText();
        return false;
    }
    if (!gConduitList()) gConduitList() = std::make_shared<cConduitList>();
    cConduitList& list = *gConduitList();
    const int16_t index = FindConduit(list, sApplicationID, sErrMsg);
    if (index == 0) return false;
    // The id as the user typed it found its section without regard to case; the run's folders
    // and files take the section's own spelling, so "MEMOS" and "Memos" share one user's data.
    const std::string appId = list.AppId(index);
    const std::string className = list.ClassId(index);
    std::string pcFolder = list.PCPath(index);
    const bool ownFolder = !pcFolder.empty();
    // The application id comes from outside: it stays one folder below the home.
    if (!ownFolder) pcFolder = platform::BrisvelHome() + "/" + platform::CleanPathComponent(appId);
    databaseFor_ = static_cast<eDatabaseForType>(DatabaseFor);
    std::string beginLine;
    if (!PrepareDevice(beginLine, sErrMsg)) return false;
    // A folder the user named is never made up: a mistyped path must not become an empty
    // dataset. The default folder below the home is the program's own and is made.
    if (ownFolder && !FolderExists(pcFolder, PcFolderOrigin(list, appId, pcFolder), sErrMsg))
        return false;
    if (!LockRun(appId, pcFolder, sErrMsg)) return false;
    // From here the run holds its lock, so its log replaces no other run's: every failure is
    // logged as well as returned.
    IgnoreErrors([&] {
        CLog& log = modMain::gLog();
        log.DeviceName(device_->DeviceName());
        log.AppId(appId);
        log.ShowLog(list.ShowLogMsg(index));
        log.UpdateLog(beginLine, true);
    });
    if (!StartConduit(list.Icon(index), className, pcFolder, sErrMsg)) {
        IgnoreErrors([&] { modMain::gLog().UpdateLog("Sync Failed: " + sErrMsg, true); });
        return false;
    }
    device_->AppId(appId);
    device_->AppFolder(pcFolder);
    oSyncInfoHost::Device(*SyncInfo, device_);
    conduitInfo_ = std::make_shared<CConduitInfoHost>();
    conduitInfo_->AppId(appId);
    conduitInfo_->AppFolder(pcFolder);
    oSyncInfoHost::ConduitInfo(*SyncInfo, conduitInfo_);

    try {
        conduit_->BeginSynchronize(SyncInfo);
    } catch (...) {
        sErrMsg = ConduitErrorText(className);
        IgnoreErrors([&] { modMain::gLog().UpdateLog("Sync Failed: " + sErrMsg, true); });
        return false;
    }
    return true;
}

bool frmStatus::StartConduit(const std::string& icon, const std::string& className,
                             const std::string& pcFolder, std::string& sErrMsg) {
    std::string saveFolder = modMain::gCommandLine().SwitchValue("save");
    if (!saveFolder.empty() && !FolderExists(saveFolder, "(the -Save switch)", sErrMsg))
        return false;
    if (!CreateConduit(className, sErrMsg)) return false;
    dressingFailure_.clear();
    DressWindow(icon, className);
    IgnoreErrors([&] {
        if (!dressingFailure_.empty()) modMain::gLog().UpdateLog(dressingFailure_, true);
    });
    HideFileProgress();
    PrepareFileSystem(saveFolder.empty() ? pcFolder : saveFolder, pcFolder);
    return true;
}

bool frmStatus::CreateConduit(const std::string& className, std::string& sErrMsg) {
    ObjectPtr object;
    std::string reason;
    try {
        object = platform::CreateObject(className);
    } catch (...) {
        // Whatever a module throws while it is made, the conduit cannot be created; why is
        // told after the system's text.
        reason = FailureReason();
    }
    if (!object) {
        sErrMsg =
            "Unable to load the Active DLL/EXE.  Make sure it is install and registered "
            "correctly." +
            std::string(kCrLf) + className + ModuleLine(className);
        if (!reason.empty()) sErrMsg += kCrLf + std::string("Reason: ") + reason;
        return false;
    }
    conduit_ = std::dynamic_pointer_cast<ISyncNotify>(object);
    if (!conduit_) {
        sErrMsg = "Active DLL/EXE missing ISyncNotify Implementation." + std::string(kCrLf) +
                  className + ModuleLine(className);
        return false;
    }
    return true;
}

void frmStatus::DressWindow(const std::string& icon, const std::string& className) {
    // A conduit that fails to answer leaves that line as it is; the first failure is logged
    // once the log knows its file.
    auto ask = [&](eConduitType what) {
        try {
            return conduit_->GetConduitInfo(what);
        } catch (...) {
            if (dressingFailure_.empty())
                dressingFailure_ = "Conduit information not given: " + ConduitErrorText(className);
            return std::string();
        }
    };
    IgnoreErrors([&] { Caption(ask(ctApplicationName)); });
    IgnoreErrors([&] { lblAuthor.Caption("Author: " + ask(ctAuthor)); });
    IgnoreErrors([&] { lblVersion.Caption("Ver. " + ask(ctVersion)); });
    creatorId_ = ask(ctCreatorID);
    if (icon.empty()) return;
    // A RES: icon names an executable whose own icon is meant; this host reads no icons out of
    // executables, so it shows none. Any other text is a picture file.
    if (EqualsNoCase(CharLeft(icon, 4), "RES:")) return;
    IgnoreErrors([&] { imgIcon.Picture(ui::Ui().LoadPicture(icon)); });
}

bool frmStatus::PrepareDevice(std::string& beginLine, std::string& sErrMsg) {
    device_ = std::make_shared<CDeviceHost>();
    if (databaseFor_ == dftActiveSync) {
        sErrMsg = "ActiveSync Failed to Initialize.  Unable to connect to device." +
                  std::string(kCrLf) + "Pocket PC runs are not available in this version.";
        return false;
    }
    if (databaseFor_ == dftPalmHotSync) {
        sErrMsg =
            "HotSync runs are not available in this version: a Palm run can only be "
            "started by HotSync.";
        return false;
    }
    device_->DeviceType(dtPC);
    IgnoreErrors([&] { device_->DeviceName(modUserName::CurrentUserName()); });
    device_->DeviceDateTime(Date::Now());
    beginLine = "Begin Sync to create files on PC:" + std::to_string(databaseFor_);
    return true;
}

void frmStatus::PrepareFileSystem(const std::string& saveFolder, const std::string& pcFolder) {
    auto fileSystem = std::make_shared<PDBFileSystemPC>();
    fileSystem->DatabaseFolder(saveFolder);
    fileSystem->IndexFolder(pcFolder);
    fileSystem->CreatorId(creatorId_);
    fileSystem->DatabaseFor(databaseFor_);
    oSyncInfoHost::FileSystem(*SyncInfo, fileSystem);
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

bool frmStatus::CloseDatabases(std::string& sErrMsg) {
    std::shared_ptr<PDBFileSystem> files = SyncInfo ? SyncInfo->FileSystem() : nullptr;
    if (!files) return true;
    // Every database is tried; the first failure is the run's.
    for (int32_t i = 1; i <= files->DatabaseCount(); ++i) {
        try {
            if (PDBDatabasePtr database = files->Database(i)) database->CloseDatabase();
        } catch (const Error& e) {
            if (sErrMsg.empty())
                sErrMsg = "Save Error: " + std::to_string(e.Number()) + " (" + e.Source() + ") " +
                          e.Description();
        } catch (const std::exception& e) {
            if (sErrMsg.empty()) sErrMsg = std::string("Save Error: ") + e.what();
        }
    }
    return sErrMsg.empty();
}

bool frmStatus::SyncFinish() {
    std::string ignored;
    return SyncFinish(ignored);
}

bool frmStatus::SyncFinish(std::string& sErrMsg) {
    InsideConduit inside;
    IgnoreErrors([&] {
        if (conduit_) conduit_->SynchronizeClose();
    });
    // The databases the conduit left open are saved now, while the run can still fail: a save
    // that did not happen must not be taken for a finished sync.
    std::string saveError;
    if (!CloseDatabases(saveError)) {
        sErrMsg = saveError;
        IgnoreErrors([&] { modMain::gLog().UpdateLog("Sync Failed: " + saveError, true); });
        SyncStop();
        IgnoreErrors([&] { Unload(); });
        return false;
    }
    IgnoreErrors([&] { modMain::gLog().UpdateLog("Sync Finished", true); });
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
        modMain::ReleaseLog();
        modMain::gConduitList().reset();
    });
    runLock_.reset();  // after the file system: its saves belong to the run
}

}  // namespace brisvel
