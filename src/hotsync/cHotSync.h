// cHotSync: registers a conduit with HotSync (Brisvel.cPalmSync runs it for its creator id),
// removes the registration, tells whether it is there, and queues a Palm application or database
// file for every HotSync user, to be installed at each user's next HotSync.
#pragma once

#include <string>
#include <vector>

#include "pdsync/HotSyncRegistry.h"

namespace brisvel {

class cHotSync {
  public:
    explicit cHotSync(pdsync::HotSyncRegistry registry = pdsync::HotSyncRegistry())
        : registry_(std::move(registry)) {}

    const std::string& CreatorId() const { return creatorId_; }
    void CreatorId(const std::string& value) { creatorId_ = value; }
    const std::string& ApplicationName() const { return applicationName_; }
    void ApplicationName(const std::string& value) { applicationName_ = value; }

    bool IsInstalled() const;
    // sAppId is not used: the registration is found by CreatorId.
    bool IsConduitInstalled(const std::string& sAppId) const;
    bool InstallConduit(const std::string& sAppId) const;
    bool UninstallConduit(const std::string& sAppId) const;

    // Queues <Brisvel home>/<sAppId>/<sExeName> for every HotSync user. False, with nothing
    // queued, when the name is empty, the file is refused (a name with a separator or "..", not
    // a PDB or PRC, missing or malformed) or there is no HotSync user; false too when no user
    // got the file. Each failure is shown in a message box unless bSilent. Raises
    // kErrNotInstalled when HotSync is not installed, and what the user list raises.
    bool InstallApplication(const std::string& sAppId, const std::string& sDesc,
                            const std::string& sExeName, bool bSilent);
    // The texts of the failures of the last InstallApplication, in order; empty when every user
    // got the file.
    const std::vector<std::string>& InstallErrors() const { return installErrors_; }

  private:
    int32_t CreatorNumber() const;
    bool ReplaceRegistration(int32_t creator) const;
    bool InstallForUser(const std::string& userName, const std::string& path,
                        std::string& errorText) const;
    void Report(const std::string& text, bool silent);

    const std::string comClient_ = pdsync::kPalmSyncClass;
    std::string creatorId_, applicationName_;
    std::vector<std::string> installErrors_;
    pdsync::HotSyncRegistry registry_;
};

}  // namespace brisvel
