// A whole HotSync with one handheld: its system and user information, the HotSync user of this
// PC with the handheld's user name, the files queued for that user installed, each conduit
// registered with Brisvel's class run in its own process, then the handheld's user information
// updated (only after a sync without failures), one summary for the handheld's log, and the end.
// The desktop log goes to the user's HotSync.log. A handheld with no user name, or one whose
// name is no HotSync user here, is only told that the sync ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "dlp/Dlp.h"
#include "hotsync/HotSyncLog.h"
#include "pdsync/HotSyncRegistry.h"

namespace brisvel::hotsync {

struct SessionSettings {
    // How a conduit's component process is started: the program and its arguments.
    std::vector<std::string> conduitCommand;
    std::chrono::milliseconds conduitTimeout{std::chrono::minutes(10)};
    // This PC as the handheld records its last sync partner.
    uint32_t pcId = 0;
    pdsync::HotSyncRegistry registry;
};

struct SessionOutcome {
    bool succeeded = false;  // every install and every conduit went through
    bool cancelled = false;  // the user cancelled on the handheld
    std::string userName;    // the HotSync user; empty when none matched
    std::string problem;     // why nothing was synchronized, when so
    int installed = 0, installFailed = 0, conduitsRun = 0, conduitsFailed = 0;
    HotSyncLog log;
};

class HotSyncSession {
  public:
    HotSyncSession(dlp::Peer& handheld, SessionSettings settings)
        : handheld_(handheld), settings_(std::move(settings)) {}
    // Raises when the handheld cannot be reached or answers the session's own calls with an
    // error; what a single install or conduit does wrong is in the outcome's log instead.
    SessionOutcome Run();

    // A number for this PC made from its host name (never 0).
    static uint32_t ThisPcId();
    // The line the handheld's HotSync log gets: how many files were installed, how many conduits
    // went through.
    static std::string Summary(const SessionOutcome& outcome);

  private:
    void InstallQueued(SessionOutcome& outcome);
    void RunConduits(SessionOutcome& outcome, uint32_t userId);
    void Finish(SessionOutcome& outcome, uint32_t userId);

    dlp::Peer& handheld_;
    SessionSettings settings_;
};

}  // namespace brisvel::hotsync
