// The conduit's registration with HotSync through the sync library's conduit manager: present
// when the registration for the creator id names Brisvel.cPalmSync (in any letter case).
#include "hotsync/cHotSync.h"

#include "brisvel/Utf8Text.h"
#include "common/IgnoreErrors.h"
#include "pdsync/PDConduitManager.h"

namespace brisvel {

using namespace pdsync;

namespace {

// The registration for the number, or nullptr when none is there; other errors are raised.
std::shared_ptr<PDConduitInfo> RegistrationOrNone(const PDConduitManager& manager,
                                                  int32_t creator) {
    try {
        return manager.GetConduitInfo(creator);
    } catch (const Error& e) {
        if (e.Number() != kErrNoSuchConduit) throw;
    }
    return nullptr;
}

}  // namespace

bool cHotSync::IsInstalled() const {
    // The library answers when HotSync is installed; the number of the made-up id is not used.
    return IgnoreErrors([&] { PDConduitManager(registry_).GetCreatorIDFromString("JUNK"); });
}

int32_t cHotSync::CreatorNumber() const {
    return PDConduitManager(registry_).GetCreatorIDFromString(creatorId_);
}

bool cHotSync::IsConduitInstalled(const std::string& /*sAppId*/) const {
    if (creatorId_.empty()) return false;
    bool installed = false;
    // Any failure of the library means that the registration is not (known to be) there.
    IgnoreErrors([&] {
        const int32_t creator = CreatorNumber();
        if (creator == 0) return;
        const auto info = PDConduitManager(registry_).GetConduitInfo(creator);
        installed = EqualsNoCase(info->COMClient(), comClient_);
    });
    return installed;
}

// Removes the registration another client may hold for the number, adds Brisvel's and tells
// HotSync. True only when the registration reads back naming Brisvel's class.
bool cHotSync::ReplaceRegistration(int32_t creator) const {
    const PDConduitManager manager(registry_);
    if (RegistrationOrNone(manager, creator)) {
        try {
            manager.UnregisterConduit(creator);
        } catch (const Error& e) {
            if (e.Number() != kErrNoSuchConduit) throw;  // gone meanwhile: as good as removed
        }
    }
    PDConduitInfo info;
    info.COMClient(comClient_);
    info.CreatorID(creator);
    info.Folder("");
    info.Database("");
    info.DatabaseType("");
    info.Title(applicationName_);
    info.Priority(2);
    manager.RegisterConduit(info);
    PDHotSyncNotify(registry_).Notify();
    const auto written = RegistrationOrNone(manager, creator);
    return written && EqualsNoCase(written->COMClient(), comClient_);
}

bool cHotSync::InstallConduit(const std::string& sAppId) const {
    if (IsConduitInstalled(sAppId)) return true;
    if (creatorId_.empty()) return false;
    bool done = false;
    // Every failure of the library ends the registration with false.
    IgnoreErrors([&] {
        const int32_t creator = CreatorNumber();
        if (creator != 0) done = ReplaceRegistration(creator);
    });
    return done;
}

bool cHotSync::UninstallConduit(const std::string& sAppId) const {
    if (!IsConduitInstalled(sAppId)) return true;
    bool done = false;
    // A failure of the library leaves the registration in place: false.
    IgnoreErrors([&] {
        const int32_t creator = CreatorNumber();
        if (creator == 0) return;
        try {
            PDConduitManager(registry_).UnregisterConduit(creator);
        } catch (const Error& e) {
            if (e.Number() != kErrNoSuchConduit) throw;  // removed meanwhile
        }
        PDHotSyncNotify(registry_).Notify();
        done = true;
    });
    return done;
}

}  // namespace brisvel
