// The HotSync entry: one conduit run per BeginProcess, reported through the sync context's HotSync
// log with the activity codes HotSync knows (20 finished, 21 failed, -1 a text line).
#include "sync/cPalmSync.h"

#include <iostream>
#include <memory>

#include "brisvel/Enums.h"
#include "brisvel/Error.h"
#include "common/IgnoreErrors.h"
#include "pdsync/PDDirect.h"
#include "platform/paths/Paths.h"
#include "platform/process/DetachedStart.h"
#include "registry/cConduitList.h"
#include "sync/RunState.h"
#include "sync/frmMsg.h"
#include "sync/frmStatus.h"

namespace brisvel {
namespace {

constexpr int32_t kActivityText = -1;
constexpr int32_t kActivityFinished = 20;
constexpr int32_t kActivityFailed = 21;

std::string& SetupProgramPath() {
    static std::string path;
    return path;
}

// Unloads the status window and sets gStatusForm to nothing however the run ends.
struct StatusFormRelease {
    ~StatusFormRelease() {
        if (!gStatusForm()) return;
        IgnoreErrors([] { gStatusForm()->Unload(); });  // the run is over either way
        gStatusForm().reset();
    }
};

void ShowInMessageWindow(const std::string& text) {
    frmMsg message;
    message.ShowMsg(text);
    message.Unload();
}

void Log(pdsync::PDSyncContext& context, const std::string& text, int32_t activity) {
    context.LogEntry(text, activity, -1, 0);
}

// The single entry of an unexpected error. Without a sync context to log to (it could not be
// made, or its log failed too) the entry goes to standard error, so it is not lost.
void LogUnexpected(pdsync::PDSyncContext* context, const Error& error) {
    const std::string entry = "Error " + std::to_string(error.Number()) + " (" + error.Source() +
                              ") " + error.Description();
    if (context && IgnoreErrors([&] { Log(*context, entry, kActivityText); })) return;
    std::cerr << "brisvel: HotSync log: " << entry << "\n";
}

// The conduit HotSync runs: the creator id as text, the AppId registered for it (empty for none)
// and the name the log gives it.
struct Target {
    std::string creatorText, appId, name;
};

Target FindTarget(pdsync::PDSyncContext& context) {
    Target target;
    target.creatorText = pdsync::PDUtility::CodeToText(context.SyncInformation()->CreatorId(), -1);
    // Every run releases the list as it ends (SyncStop); a second run loads it again.
    if (!gConduitList()) gConduitList() = std::make_shared<cConduitList>();
    const cConduitList& list = *gConduitList();
    const int16_t index = list.FindAppIdFromCreatorId(target.creatorText);
    target.appId = list.AppId(index);
    target.name = list.ApplicationName(index);
    if (target.name.empty()) target.name = target.appId;
    if (target.name.empty()) target.name = target.creatorText;
    return target;
}

}  // namespace

cPalmSync::cPalmSync() {
    gConduitList() = std::make_shared<cConduitList>();
}

cPalmSync::~cPalmSync() {
    gConduitList().reset();
}

bool cPalmSync::BeginProcess() {
    std::shared_ptr<pdsync::PDSyncContext> context;
    try {
        context = pdsync::PDLibrary::Current().NewSyncContext();
        const Target target = FindTarget(*context);
        StatusFormRelease release;
        gStatusForm() = std::make_shared<frmStatus>();
        gStatusForm()->Load();
        std::string error;
        bool finished = gStatusForm()->BeginSync(target.appId, dftPalmHotSync, error);
        if (!finished)
            gStatusForm()->SyncStop();
        else  // a save that failed at the end fails the run (and stops it) after all
            finished = gStatusForm()->SyncFinish(error);
        if (finished) {
            Log(*context, target.name + "\n", kActivityFinished);
        } else {
            Log(*context, "CreatorID: " + target.creatorText, kActivityText);
            Log(*context, target.name + "\n", kActivityFailed);
            Log(*context, error, kActivityText);
            if (ShowMessage)
                ShowMessage(error);
            else
                ShowInMessageWindow(error);
        }
    } catch (const Error& e) {
        LogUnexpected(context.get(), e);
    } catch (const std::exception& e) {
        LogUnexpected(context.get(), Error(errApplication, "cPalmSync", e.what()));
    }
    return false;
}

void cPalmSync::ConfigureConduit(const std::string&, const std::string&, int32_t, int32_t) {
    StartSetupWindow();
}

void cPalmSync::CfgConduit(int32_t, int32_t, const std::string&, const std::string&, int32_t,
                           int32_t, int32_t, int32_t) {
    StartSetupWindow();
}

Variant cPalmSync::GetConduitInfo(int32_t infoType, int32_t, int32_t, const std::string&) {
    switch (infoType) {
        case 0:
            return Variant(kConduitName);
        case 1:
            return Variant(int32_t{268435456});
        case 2:
            return Variant(int32_t{2});
        case 3:
            return Variant(1.0);
        default:
            return {};
    }
}

void cPalmSync::SetupProgram(const std::string& path) {
    SetupProgramPath() = path;
}

void cPalmSync::StartSetupWindow() {
    std::string program = SetupProgramPath();
    if (program.empty()) program = platform::ExecutableFolder() + "/brisvel";
    const std::string failure = platform::StartDetached({program});
    if (!failure.empty())
        Raise(errCantCreate, "cPalmSync", "the setup window cannot be opened: " + failure);
}

}  // namespace brisvel
