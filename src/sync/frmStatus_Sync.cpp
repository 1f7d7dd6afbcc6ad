// The sync driver: BeginSync turns an application id and a database type into one run of a
// conduit. Its transport steps are in frmStatus_Transport.cpp; SyncFinish, which ends a
// successful run, and SyncStop, which releases a run, in frmStatus_Finish.cpp.
#include <exception>
#include <string>

#include "brisvel/Error.h"
#include "brisvel/ISyncNotify.h"
#include "common/IgnoreErrors.h"
#include "common/Text.h"
#include "platform/com/ComponentCall.h"
#include "platform/com/CreateObject.h"
#include "platform/paths/Paths.h"
#include "platform/ui/UiServices.h"
#include "registry/CConduitInfoHost.h"
#include "registry/CDeviceHost.h"
#include "registry/cConduitList.h"
#include "setup/cIconExtract.h"
#include "sync/CLog.h"
#include "sync/InsideConduit.h"
#include "sync/RunState.h"
#include "sync/frmStatus.h"
#include "sync/oSyncInfoHost.h"

namespace brisvel {
namespace {

constexpr const char* kCrLf = "\r\n";

// The text a conduit's failure is reported with: its number, source and description. What is
// not a brisvel::Error is reported with the conduit's class name as its source.
std::string ConduitErrorText(const std::exception& e, const std::string& className) {
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return "Conduit Error: " + Describe(*error);
    return "Conduit Error: " + Describe(Error(errApplication, className, e.what()));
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
    cePath_ = list.CePath(index);
    std::string beginLine;
    if (!PrepareDevice(beginLine, sErrMsg)) return false;
    // A folder the user named is never made up: a mistyped path must not become an empty
    // dataset. The default folder below the home is the program's own and is made.
    if (ownFolder && !CheckPcFolder(list, appId, pcFolder, sErrMsg)) return false;
    if (!LockRun(appId, pcFolder, sErrMsg)) return false;
    // From here the run holds its lock, so its log replaces no other run's: every failure is
    // logged as well as returned.
    IgnoreErrors([&] {
        CLog& log = gLog();
        log.DeviceName(device_->DeviceName());
        log.AppId(appId);
        log.ShowLog(list.ShowLogMsg(index));
        log.UpdateLog(beginLine, true);
    });
    if (!StartConduit(list.Icon(index), className, pcFolder, sErrMsg)) {
        IgnoreErrors([&] { gLog().UpdateLog("Sync Failed: " + sErrMsg, true); });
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
        platform::CallComponent([&] { conduit_->BeginSynchronize(SyncInfo); }, className,
                                platform::kConduitNotAnError);
    } catch (const std::exception& e) {
        sErrMsg = ConduitErrorText(e, className);
        IgnoreErrors([&] { gLog().UpdateLog("Sync Failed: " + sErrMsg, true); });
        return false;
    }
    return true;
}

bool frmStatus::CreateConduit(const std::string& className, std::string& sErrMsg) {
    ObjectPtr object;
    std::string reason;
    try {
        object = platform::CreateObject(className);
    } catch (const std::exception& e) {
        // The conduit cannot be created; why (CreateObject's diagnosis) is told after the
        // system's text.
        reason = e.what();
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
            return platform::CallComponent([&] { return conduit_->GetConduitInfo(what); },
                                           className, platform::kConduitNotAnError);
        } catch (const std::exception& e) {
            if (dressingFailure_.empty())
                dressingFailure_ =
                    "Conduit information not given: " + ConduitErrorText(e, className);
            return std::string();
        }
    };
    IgnoreErrors([&] { Caption(ask(ctApplicationName)); });
    IgnoreErrors([&] { lblAuthor.Caption("Author: " + ask(ctAuthor)); });
    IgnoreErrors([&] { lblVersion.Caption("Ver. " + ask(ctVersion)); });
    creatorId_ = ask(ctCreatorID);
    if (icon.empty()) return;
    // A RES: icon names an executable or library whose first icon is drawn, large; a file
    // without icons, or one whose icon cannot be read, leaves the box empty (the errors are
    // passed over). Any other text is a picture file.
    if (EqualsNoCase(CharLeft(icon, 4), "RES:")) {
        IgnoreErrors([&] {
            cIconExtract icons;
            icons.ExeName(CharMid(icon, 4));
            if (icons.HasIcon()) icons.GetIconLarge(0, imgIcon);
        });
        return;
    }
    IgnoreErrors([&] { imgIcon.Picture(ui::Ui().LoadPicture(icon)); });
}

}  // namespace brisvel
