// The order of a HotSync: who the handheld belongs to, installs, conduits, the user information
// and the end of the sync.
#include "hotsync/HotSyncSession.h"

#include <unistd.h>

#include <filesystem>

#include "brisvel/Error.h"
#include "brisvel/Utf8Text.h"
#include "hotsync/ConduitRun.h"
#include "hotsync/DlpCalls.h"
#include "hotsync/HandheldInstall.h"
#include "pdsync/PDConduitManager.h"
#include "pdsync/PDInstall.h"
#include "pdsync/PDUserData.h"

namespace brisvel::hotsync {

namespace {

dlp::DlpDate Now() {
    return dlp::DlpDate::FromDate(Date::Now());
}

void EndOfSync(dlp::Peer& handheld, uint16_t status) {
    Ask(handheld, dlp::ToRequest(dlp::EndOfSyncRequest{status}));
}

}  // namespace

uint32_t HotSyncSession::ThisPcId() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    uint32_t hash = 2166136261u;  // FNV-1a of the host name
    for (const char* c = host; *c; ++c) hash = (hash ^ static_cast<uint8_t>(*c)) * 16777619u;
    return hash == 0 ? 1 : hash;
}

SessionOutcome HotSyncSession::Run() {
    SessionOutcome outcome;
    Ask(handheld_, dlp::ToRequest(dlp::ReadSysInfoRequest{1, 4}));
    dlp::UserInfo user;
    dlp::FromResponse(Ask(handheld_, dlp::NoArgRequest(dlp::kReadUserInfo)), user);
    const pdsync::PDUserData users(settings_.registry);
    const int32_t userId = user.name.empty() ? 0 : users.GetUserID(user.name);
    if (userId == 0) {
        outcome.problem = user.name.empty() ? "the handheld has no user name"
                                            : "no HotSync user of this PC is named \"" + user.name +
                                                  "\" (brisvel-hotsync adduser adds one)";
        EndOfSync(handheld_, dlp::kEndNormal);
        return outcome;
    }
    outcome.userName = users.GetUserName(userId);
    outcome.log.Add("HotSync started for " + outcome.userName);
    try {
        InstallQueued(outcome);
        RunConduits(outcome, static_cast<uint32_t>(userId));
        outcome.succeeded =
            !outcome.cancelled && outcome.installFailed == 0 && !outcome.log.AnyFailed();
        Finish(outcome, static_cast<uint32_t>(userId));
    } catch (const Error& e) {
        // The handheld went away or refused the session: what happened so far is still logged.
        outcome.log.Add("HotSync ended early: " + Describe(e));
        outcome.log.AppendTo(pdsync::HotSyncRegistry::LogPath(outcome.userName));
        throw;
    }
    return outcome;
}

std::string HotSyncSession::Summary(const SessionOutcome& outcome) {
    const int ok = outcome.conduitsRun - outcome.conduitsFailed;
    std::string text = "Brisvel HotSync: " + std::to_string(outcome.installed) +
                       (outcome.installed == 1 ? " file" : " files") + " installed, " +
                       std::to_string(ok) + " of " + std::to_string(outcome.conduitsRun) +
                       (outcome.conduitsRun == 1 ? " conduit" : " conduits") + " OK";
    if (outcome.installFailed > 0)
        text += ", " + std::to_string(outcome.installFailed) + " install(s) failed";
    if (outcome.cancelled) text += ", cancelled";
    return text;
}

void HotSyncSession::InstallQueued(SessionOutcome& outcome) {
    for (const std::string& name : pdsync::PDInstall::QueuedFiles(outcome.userName)) {
        const std::string path = pdsync::PDInstall::QueuedPath(outcome.userName, name);
        try {
            InstallOnHandheld(handheld_, path);
        } catch (const Error& e) {
            ++outcome.installFailed;  // it stays queued for the next HotSync
            outcome.log.Add("Install " + name + " failed: " + Describe(e));
            continue;
        }
        std::error_code ignored;  // a copy that will not go is installed again next time
        std::filesystem::remove(path, ignored);
        ++outcome.installed;
        outcome.log.Add("Installed " + name);
    }
}

void HotSyncSession::RunConduits(SessionOutcome& outcome, uint32_t userId) {
    for (const pdsync::PDConduitInfo& info :
         pdsync::PDConduitManager(settings_.registry).Conduits()) {
        if (!EqualsNoCase(info.COMClient(), pdsync::kPalmSyncClass)) continue;
        const std::string creator = pdsync::PDUtility::CodeToText(info.CreatorID());
        const std::string title = info.Title().empty() ? creator : info.Title();
        if (Try(handheld_, dlp::NoArgRequest(dlp::kOpenConduit)) == dlp::kErrCancelSync) {
            outcome.cancelled = true;
            outcome.log.Add("HotSync cancelled on the handheld before " + title);
            return;
        }
        dlp::DateTimeArg clock;
        dlp::FromResponse(Ask(handheld_, dlp::NoArgRequest(dlp::kGetSysDateTime)), clock);
        ConduitSetup setup;
        setup.command = settings_.conduitCommand;
        setup.timeout = settings_.conduitTimeout;
        setup.title = title;
        setup.start = {info.CreatorID(), info.SecondCode(), outcome.userName, userId,
                       clock.date.ToDate()};
        const size_t before = outcome.log.Entries().size();
        const bool ran = ConduitRun(handheld_, outcome.log).Run(setup);
        bool failed = !ran;
        for (size_t i = before; i < outcome.log.Entries().size(); ++i)
            failed = failed || outcome.log.Entries()[i].activity == kActivityFailed;
        ++outcome.conduitsRun;
        if (failed) ++outcome.conduitsFailed;
    }
}

void HotSyncSession::Finish(SessionOutcome& outcome, uint32_t userId) {
    const std::string summary = Summary(outcome);
    if (outcome.succeeded) {
        dlp::WriteUserInfoRequest write;
        write.userId = userId;
        write.lastSyncPc = settings_.pcId;
        write.lastSync = Now();
        write.modify = dlp::kModUserId | dlp::kModSyncPc | dlp::kModSyncDate;
        Ask(handheld_, dlp::ToRequest(write));
    }
    Ask(handheld_, dlp::ToRequest(dlp::LogEntryRequest{summary}));
    EndOfSync(handheld_, outcome.cancelled ? dlp::kEndUserCancel : dlp::kEndNormal);
    outcome.log.Add(summary);
    outcome.log.AppendTo(pdsync::HotSyncRegistry::LogPath(outcome.userName));
}

}  // namespace brisvel::hotsync
