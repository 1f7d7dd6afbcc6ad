// The install and uninstall modes, run without a window: the registration objects of HotSync
// and ActiveSync are asked directly, with the creator id and name that each conduit gives.
#include "startup/InstallModes.h"

#include <iostream>
#include <vector>

#include "activesync/cActiveSync.h"
#include "brisvel/Error.h"
#include "hotsync/cHotSync.h"
#include "registry/cConduitList.h"
#include "sync/RunState.h"

namespace brisvel::modMain {
namespace {

// Both modes use this text: Register appends the creator id that failed, while Unregister shows it
// as it stands.
constexpr const char* kHotSyncFailed = "Make sure Palm COM Conduit is installed.";
constexpr const char* kActiveSyncFailed =
    "Unable to Install Conduit for ActiveSync.  Verify you write permissions to the registery "
    "for HKEY_LOCAL_MACHINE";
constexpr const char* kPalmFailed = "Unable to install Palm Application";
constexpr const char* kPocketPcFailed = "Unable to install Pocket PC Application";

// A text for the terminal: line ends as LF.
std::string TerminalText(const std::string& text) {
    // Every CR goes, not just one in front of an LF: "a\r\nb" becomes "a\nb", and a lone CR
    // disappears as well.
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// Carries one mode from the choice of rows to its result. Conduits picks the rows, ForEach runs a
// step on each of them, and the steps report through Done and Failed. A failure does not stop the
// run; it only sets failed_, which the mode turns into mainFailed at the end.
class ModeRun {
  public:
    // The list must exist before this object is made and must outlive it, since list_ is a
    // reference into it. Whether HotSync and ActiveSync are installed is asked once here, so all
    // rows of a run are treated alike.
    ModeRun() : list_(*gConduitList()) {
        hotSyncInstalled_ = hotSync_.IsInstalled();
        activeSyncInstalled_ = activeSync_.IsInstalled();
    }

    MainResult Install(const std::string& appId);
    MainResult Uninstall(const std::string& appId);

  private:
    // The rows of the conduits the mode acts on; false, with the reason said, when there are
    // none or neither HotSync nor ActiveSync is installed.
    bool Conduits(const std::string& appId, std::vector<int16_t>& rows);
    void ForEach(const std::vector<int16_t>& rows, void (ModeRun::*step)(int16_t));
    void Register(int16_t row);
    void InstallPackages(int16_t row);
    void Unregister(int16_t row);
    // Sets the conduit's creator id and name on the HotSync registration object; false, with
    // the failure said, when the conduit gives no creator id.
    bool HotSyncConduit(int16_t row);
    void Done(int16_t row, const std::string& text) const {
        std::cout << list_.AppId(row) << ": " << text << "\n";
    }
    // Nothing sets failed_ back to false, so a single failed row decides the result of the whole
    // mode even when later rows succeed.
    void Failed(int16_t row, const std::string& text) {
        std::cerr << "brisvel: " << list_.AppId(row) << ": " << TerminalText(text) << "\n";
        failed_ = true;
    }

    const cConduitList& list_;
    // Holds the creator id and name of the row last given to HotSyncConduit. They carry over from
    // row to row, so they must be set again before a registration is made, asked about or removed.
    cHotSync hotSync_;
    cActiveSync activeSync_;
    bool hotSyncInstalled_ = false, activeSyncInstalled_ = false, failed_ = false;
};

// Matching rows are appended without clearing the vector, so the caller passes an empty one. A
// load error is tested first; otherwise a list that could not be read might be reported as one
// that lacks the conduit.
bool ModeRun::Conduits(const std::string& appId, std::vector<int16_t>& rows) {
    if (!list_.LoadError().empty()) {
        std::cerr << "brisvel: " << list_.LoadError() << "\n";
        return false;
    }
    // Rows count from 1. The comparison is exact, and the loop goes on after a match, so an AppId
    // that stands on two rows selects both.
    for (int16_t i = 1; i <= list_.Count(); ++i)
        if (appId.empty() || list_.AppId(i) == appId) rows.push_back(i);
    if (rows.empty()) {
        std::cerr << "brisvel: "
                  << (appId.empty()
                          ? "no conduit is"
                          : "no conduit with the AppId \"" + appId + "\" (letter case counts) is")
                  << " registered in " << list_.FileName() << "\n";
        return false;
    }
    // One of the two is enough to go on. With neither, the mode fails here, before a step has
    // touched any row.
    if (!hotSyncInstalled_ && !activeSyncInstalled_) {
        std::cerr << "brisvel: neither HotSync nor ActiveSync is installed on this PC; nothing "
                     "was done\n";
        return false;
    }
    if (!hotSyncInstalled_) std::cout << "HotSync is not installed: its part is left out\n";
    if (!activeSyncInstalled_) std::cout << "ActiveSync is not installed: its part is left out\n";
    return true;
}

// The try block sits inside the loop, so an exception ends the step for its own row only and the
// following rows still get their turn. Install passes the same rows to both of its steps, so a row
// whose registration threw is still offered to InstallPackages.
void ModeRun::ForEach(const std::vector<int16_t>& rows, void (ModeRun::*step)(int16_t)) {
    for (int16_t row : rows) {
        try {
            (this->*step)(row);
        } catch (const Error& e) {
            Failed(row, Describe(e));
        } catch (const std::exception& e) {
            Failed(row, e.what());
        }
    }
}

bool ModeRun::HotSyncConduit(int16_t row) {
    hotSync_.CreatorId(list_.CreatorId(row));
    hotSync_.ApplicationName(list_.ApplicationName(row));
    // The id is read back from hotSync_, so the test judges the value that the registration calls
    // will work with.
    if (!hotSync_.CreatorId().empty()) return true;
    Failed(row,
           "the conduit gives no creator id (it has none, or it cannot be created), so "
           "HotSync is left alone");
    return false;
}

// The two registrations are independent as long as they report failure by returning false: HotSync
// is still tried after ActiveSync refused. An exception from the ActiveSync call leaves the
// method, though, and skips the HotSync part for this row.
void ModeRun::Register(int16_t row) {
    const std::string appId = list_.AppId(row);
    if (activeSyncInstalled_) {
        if (activeSync_.InstallConduit(appId))
            Done(row, "registered with ActiveSync");
        else
            Failed(row, kActiveSyncFailed);
    }
    // The order of the two tests matters. Without HotSync, HotSyncConduit is not called, so a
    // conduit that has no creator id is not counted as failed for a part that is left out anyway.
    if (hotSyncInstalled_ && HotSyncConduit(row)) {
        if (hotSync_.InstallConduit(appId))
            Done(row, "registered with HotSync for the creator id " + hotSync_.CreatorId());
        else
            Failed(row, std::string(kHotSyncFailed) + " (the registration for the creator id " +
                            hotSync_.CreatorId() + " failed)");
    }
}

void ModeRun::InstallPackages(int16_t row) {
    const std::string appId = list_.AppId(row), name = list_.ApplicationName(row);
    const std::string pocketPc = list_.PPCInstall(row), palm = list_.PalmInstall(row);
    // An empty package path means there is nothing to install on this side; it is passed over
    // without a message and without counting as a failure.
    if (activeSyncInstalled_ && !pocketPc.empty()) {
        if (activeSync_.InstallApplication(appId, name, pocketPc, true))
            Done(row, pocketPc + " handed to the application manager");
        else
            Failed(row, std::string(kPocketPcFailed) + ": " + activeSync_.LastFailure());
    }
    if (hotSyncInstalled_ && !palm.empty()) {
        const bool queued = hotSync_.InstallApplication(appId, name, palm, true);
        if (queued) Done(row, palm + " queued for the next HotSync of each HotSync user");
        // The errors weigh differently depending on queued. If the package was queued but two
        // errors are listed, both are printed directly and failed_ stays as it was; if it was not
        // queued, the same two go through Failed and the mode ends with mainFailed.
        for (const std::string& error : hotSync_.InstallErrors())
            if (queued)
                std::cerr << "brisvel: " << appId << ": " << TerminalText(error) << "\n";
            else
                Failed(row, std::string(kPalmFailed) + ": " + error);
    }
}

void ModeRun::Unregister(int16_t row) {
    const std::string appId = list_.AppId(row);
    // Asking first makes a missing registration count as done, so a second uninstall of the same
    // conduit does not fail for that reason. UninstallConduit is reached only when a registration
    // is there, and the last branch only when its removal returned false.
    if (activeSyncInstalled_ && !activeSync_.IsConduitInstalled(appId)) {
        Done(row, "not registered with ActiveSync");
    } else if (activeSyncInstalled_ && activeSync_.UninstallConduit(appId)) {
        Done(row, "ActiveSync registration removed");
    } else if (activeSyncInstalled_) {
        Failed(row, kActiveSyncFailed);
    }
    // HotSyncConduit has to run before the question below. If it finds no creator id it has
    // already reported the failure, so returning here still leads to mainFailed.
    if (!hotSyncInstalled_ || !HotSyncConduit(row)) return;
    if (!hotSync_.IsConduitInstalled(appId))
        Done(row, "not registered with HotSync");
    else if (hotSync_.UninstallConduit(appId))
        Done(row, "HotSync registration removed");
    else
        Failed(row, kHotSyncFailed);
}

MainResult ModeRun::Install(const std::string& appId) {
    std::vector<int16_t> rows;
    if (!Conduits(appId, rows)) return mainFailed;
    // Two passes over the rows: every conduit has had its registration attempted before the first
    // package is handed over.
    ForEach(rows, &ModeRun::Register);
    ForEach(rows, &ModeRun::InstallPackages);
    return failed_ ? mainFailed : mainSucceeded;
}

MainResult ModeRun::Uninstall(const std::string& appId) {
    std::vector<int16_t> rows;
    if (!Conduits(appId, rows)) return mainFailed;
    ForEach(rows, &ModeRun::Unregister);
    return failed_ ? mainFailed : mainSucceeded;
}

}  // namespace

// The temporary object lasts for this one call, so each call starts with failed_ false and asks
// again what is installed.
MainResult InstallMode(const std::string& appId) {
    return ModeRun().Install(appId);
}

MainResult UninstallMode(const std::string& appId) {
    return ModeRun().Uninstall(appId);
}

}  // namespace brisvel::modMain
