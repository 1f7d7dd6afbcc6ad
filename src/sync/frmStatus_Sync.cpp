// The sync driver: BeginSync turns an application id and a database type into one run of a
// conduit; SyncFinish ends a successful run, SyncStop releases a run.
#include <exception>
#include <string>

#include "brisvel/CConduitInfo.h"
#include "brisvel/CDevice.h"
#include "brisvel/Error.h"
#include "brisvel/ISyncNotify.h"
#include "common/Text.h"
#include "pdb/PDBFileSystemPC.h"
#include "platform/com/CreateObject.h"
#include "platform/paths/Paths.h"
#include "platform/ui/UiServices.h"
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

std::string UsageText() {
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

// The text a conduit's failure is reported with: its number, source and description.
std::string ConduitErrorText(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return "Conduit Error: " + std::to_string(error->Number()) + " (" + error->Source() + ") " +
               error->Description();
    return "Conduit Error: " + std::to_string(errApplication) + " () " + e.what();
}

}  // namespace

bool frmStatus::BeginSync(std::string sApplicationID, int16_t DatabaseFor, std::string& sErrMsg) {
    using modMain::gConduitList;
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
    int16_t index = list.FindAppId(sApplicationID);
    if (index == 0) {
        sErrMsg = "This Application '" + sApplicationID + "' is not registered with Brisvel.";
        return false;
    }
    std::string className = list.ClassId(index);
    if (className.empty()) {
        sErrMsg = "Unable to find this ActiveX ClassID to create the conduit." +
                  std::string(kCrLf) + "ApplicationId: " + sApplicationID + kCrLf +
                  "Ini File: " + list.FileName();
        return false;
    }
    ObjectPtr object;
    try {
        object = platform::CreateObject(className);
    } catch (const std::exception&) {
    }
    if (!object) {
        sErrMsg =
            "Unable to load the Active DLL/EXE.  Make sure it is install and registered "
            "correctly." +
            std::string(kCrLf) + className;
        return false;
    }
    conduit_ = std::dynamic_pointer_cast<ISyncNotify>(object);
    if (!conduit_) {
        sErrMsg =
            "Active DLL/EXE missing ISyncNotify Implementation." + std::string(kCrLf) + className;
        return false;
    }
    DressWindow(list.Icon(index));
    std::string pcFolder = list.PCPath(index);
    if (pcFolder.empty()) pcFolder = platform::BrisvelHome() + "/" + sApplicationID;
    HideFileProgress();

    databaseFor_ = static_cast<eDatabaseForType>(DatabaseFor);
    std::string beginLine;
    if (!PrepareTransport(pcFolder, beginLine, sErrMsg)) return false;
    IgnoreErrors([&] {
        CLog& log = modMain::gLog();
        log.DeviceName(device_->DeviceName());
        log.AppId(sApplicationID);
        log.ShowLog(list.ShowLogMsg(index));
        log.UpdateLog(beginLine, true);
    });
    device_->AppId(sApplicationID);
    device_->AppFolder(pcFolder);
    oSyncInfoHost::Device(*SyncInfo, device_);
    conduitInfo_ = std::make_shared<CConduitInfoHost>();
    conduitInfo_->AppId(sApplicationID);
    conduitInfo_->AppFolder(pcFolder);
    oSyncInfoHost::ConduitInfo(*SyncInfo, conduitInfo_);

    try {
        conduit_->BeginSynchronize(SyncInfo);
    } catch (const std::exception& e) {
        sErrMsg = ConduitErrorText(e);
        IgnoreErrors([&] { modMain::gLog().UpdateLog("Sync Failed: " + sErrMsg, true); });
        return false;
    }
    return true;
}

void frmStatus::DressWindow(const std::string& icon) {
    // A conduit that fails to answer leaves that line as it is.
    auto ask = [&](eConduitType what) {
        try {
            return conduit_->GetConduitInfo(what);
        } catch (const std::exception&) {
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

bool frmStatus::PrepareTransport(const std::string& pcFolder, std::string& beginLine,
                                 std::string& sErrMsg) {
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
    std::string saveFolder = modMain::gCommandLine().SwitchValue("save");
    if (saveFolder.empty()) saveFolder = pcFolder;
    auto fileSystem = std::make_shared<PDBFileSystemPC>();
    fileSystem->DatabaseFolder(saveFolder);
    fileSystem->IndexFolder(pcFolder);
    fileSystem->CreatorId(creatorId_);
    fileSystem->DatabaseFor(databaseFor_);
    oSyncInfoHost::FileSystem(*SyncInfo, fileSystem);
    beginLine = "Begin Sync to create files on PC:" + std::to_string(databaseFor_);
    return true;
}

void frmStatus::SyncFinish() {
    IgnoreErrors([&] {
        if (conduit_) conduit_->SynchronizeClose();
    });
    IgnoreErrors([&] { modMain::gLog().UpdateLog("Sync Finished", true); });
    IgnoreErrors([&] {
        if (device_) device_->SyncDateTime(Date::Now());
    });
    IgnoreErrors([&] {
        if (conduitInfo_) conduitInfo_->SyncDateTime(Date::Now());
    });
    SyncStop();
    IgnoreErrors([&] { Unload(); });
}

void frmStatus::SyncStop() {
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
}

}  // namespace brisvel
