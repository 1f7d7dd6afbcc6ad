// The setup window's commands: registering a conduit with ActiveSync and HotSync and removing
// it, installing its applications, starting a sync of it, guest-only mode, editing Brisvel.ini;
// and the public operations of the install and uninstall modes.
#include <sys/stat.h>

#include <cstdlib>

#include "activesync/modShellandWait.h"
#include "brisvel/Error.h"
#include "platform/paths/Paths.h"
#include "platform/process/DetachedStart.h"
#include "platform/process/SplitCommandLine.h"
#include "registry/cConduitList.h"
#include "setup/frmSetup.h"
#include "sync/RunState.h"

namespace brisvel {
namespace {

// Carries out the setup window's commands on the grid's current row, whether they come from the
// pop-up menu or from the install and uninstall modes. Most handlers run inside Command, which
// turns a raised error into a call of Failed; results go to Done or Failed, which look at silent_
// to choose between a message box and the collected texts. The public operations switch silent_
// on, then make each matching row current before running the same handlers, so the current row is
// the state shared by all of them. Editing Brisvel.ini replaces the global conduit list and
// refills the grid from it.
constexpr const char* kTitle = "Brisvel";
constexpr const char* kActiveSyncFailed =
    "Unable to Install Conduit for ActiveSync.  Verify you write permissions to the registery "
    "for HKEY_LOCAL_MACHINE";
constexpr const char* kHotSyncFailed = "Make sure Palm COM Conduit is installed.";
constexpr const char* kPocketPcFailed = "Unable to install Pocket PC Application";
constexpr const char* kPalmFailed = "Unable to install Palm Application";
// Used twice: as the time limit for waiting on the editor, and as the starting tick count of
// tmrIniWatch.
constexpr int32_t kEditTimeOutSeconds = 1800;

// The user's editor as an argument list: $VISUAL, else $EDITOR (each split into its words, so
// that "code --wait" works), else the desktop's opener.
std::vector<std::string> EditorCommand() {
    // A variable that is set but holds no words counts as unset, so an empty VISUAL still lets
    // EDITOR decide. "code --wait" comes back as two words, and the caller appends the file as the
    // third.
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr) continue;
        std::vector<std::string> words = platform::SplitCommandLine(value);
        if (!words.empty() && !words[0].empty()) return words;
    }
    return {"xdg-open"};
}

// The separator goes in only once something has been collected, so "a" and "b" give "a; b" and an
// empty list gives "".
std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : "; ") + text;
    return joined;
}

}  // namespace

// Since the error ends here, a loop over several rows goes on with the next row after one has
// failed. Exceptions that are neither Error nor std::exception still pass through.
void frmSetup::Command(const std::function<void()>& command) {
    try {
        command();
    } catch (const Error& e) {
        Failed(e.Description(), ui::vbExclamation);
    } catch (const std::exception& e) {
        Failed(e.what(), ui::vbExclamation);
    }
}

// The detail is used only in silent mode; the message box shows the text alone. The text must not
// be empty when a detail is given, because its last character picks the joint: kHotSyncFailed ends
// in a full stop and is followed by a space, kPalmFailed does not and is followed by ": ".
void frmSetup::Failed(const std::string& text, ui::MsgBoxIcon icon, const std::string& detail) {
    if (!silent_) {
        ui::Ui().MsgBox(text, ui::vbOKOnly, icon, kTitle);
        return;
    }
    std::string said = CurrentAppId() + ": " + text;
    if (!detail.empty()) said += (said.back() == '.' ? " " : ": ") + detail;
    silentFailures_.push_back(said);
}

// Outside silent mode the text is dropped, so a command that succeeds from the menu shows no
// message here.
void frmSetup::Done(const std::string& text) {
    if (silent_) silentDone_.push_back(CurrentAppId() + ": " + text);
}

void frmSetup::mnuRightClickConduitInstallPPC_Click() {
    Command([this] {
        if (!ActiveSync().IsInstalled()) {
            // In silent mode a missing ActiveSync counts as work left out, not as a failure; from
            // the menu the user is told by a message box.
            if (silent_) return Done("ActiveSync is not installed: its part is left out");
            return Failed("ActiveSync is not Installed.", ui::vbNoIcon);
        }
        if (ActiveSync().InstallConduit(CurrentAppId()))
            Done("registered with ActiveSync");
        else
            Failed(kActiveSyncFailed, ui::vbInformation);
    });
}

void frmSetup::mnuRightClickConduitInstallPalm_Click() {
    Command([this] {
        if (!HotSync().IsInstalled()) {
            if (silent_) return Done("HotSync is not installed: its part is left out");
            return Failed(kHotSyncFailed, ui::vbInformation);
        }
        // Read before registering so that both the success and the failure text can name it. An
        // empty id gets its own detail, since it explains the failure better than the registration
        // itself.
        const std::string creator = HotSync().CreatorId();
        if (HotSync().InstallConduit(CurrentAppId()))
            Done("registered with HotSync for the creator id " + creator);
        else
            Failed(kHotSyncFailed, ui::vbInformation,
                   creator.empty() ? "the conduit gives no creator id"
                                   : "the registration for the creator id " + creator + " failed");
    });
}

void frmSetup::mnuRightClickConduitUninstallPPC_Click() {
    Command([this] {
        // Has to be asked before the removal, because afterwards the registration is gone and the
        // two outcomes look alike. The query is skipped outside silent mode, where Done would drop
        // the answer.
        const bool was = silent_ && ActiveSync().IsConduitInstalled(CurrentAppId());
        if (ActiveSync().UninstallConduit(CurrentAppId()))
            Done(was ? "ActiveSync registration removed" : "not registered with ActiveSync");
        else
            Failed(kActiveSyncFailed, ui::vbInformation);
    });
}

void frmSetup::mnuRightClickConduitUninstallPalm_Click() {
    Command([this] {
        // Outside silent mode this is simply true without asking HotSync, as it only selects a
        // text for Done. The removal below is attempted in either case, and its failure takes
        // precedence over the "left out" text.
        const bool installed = !silent_ || HotSync().IsInstalled();
        const bool was = silent_ && installed && HotSync().IsConduitInstalled(CurrentAppId());
        if (!HotSync().UninstallConduit(CurrentAppId()))
            Failed(kHotSyncFailed, ui::vbInformation);
        else if (!installed)
            Done("HotSync is not installed: its part is left out");
        else
            Done(was ? "HotSync registration removed" : "not registered with HotSync");
    });
}

// The two halves are independent: a failure reported by the ActiveSync part does not keep the
// HotSync part from running.
void frmSetup::mnuRightClickConduitInstallAll_Click() {
    mnuRightClickConduitInstallPPC.Click();
    mnuRightClickConduitInstallPalm.Click();
}

void frmSetup::mnuRightClickConduitUnInstallAll_Click() {
    mnuRightClickConduitUninstallPPC.Click();
    mnuRightClickConduitUninstallPalm.Click();
}

void frmSetup::mnuRightClickApplicaitonPPC_Click() {
    Command([this] {
        const std::string package = gConduitList()->PPCInstall(CurrentIndex());
        const std::string desc = grdConduit.TextMatrix(grdConduit.Row(), 3);
        // silent_ is passed on so that the installation itself knows the mode; the reason for a
        // failure is then fetched from LastFailure.
        if (ActiveSync().InstallApplication(CurrentAppId(), desc, package, silent_))
            Done(package + " handed to the application manager");
        else
            Failed(kPocketPcFailed, ui::vbNoIcon, ActiveSync().LastFailure());
    });
}

// Success can be partial: the call may return true and still leave entries in InstallErrors.
// Silent mode then records one Done followed by one Failed per entry.
void frmSetup::mnuRightClickApplicaitonPalm_Click() {
    Command([this] {
        const std::string package = gConduitList()->PalmInstall(CurrentIndex());
        const std::string desc = grdConduit.TextMatrix(grdConduit.Row(), 3);
        if (!HotSync().InstallApplication(CurrentAppId(), desc, package, silent_))
            return Failed(kPalmFailed, ui::vbNoIcon, Joined(HotSync().InstallErrors()));
        Done(package + " queued for the next HotSync of each HotSync user");
        // Users the file could not be queued for; the box of each was shown unless silent.
        if (silent_)
            for (const std::string& error : HotSync().InstallErrors()) Failed(error, ui::vbNoIcon);
    });
}

void frmSetup::StartSync(const char* databaseType) {
    const std::vector<std::string> arguments = {platform::ExecutablePath(), "-AppId",
                                                CurrentAppId(), "-Database", databaseType};
    // An empty text means the program was started. A replaced starter returns only true or false,
    // so its reason is made up here, while StartDetached supplies its own.
    std::string why;
    if (starter_) {
        if (!starter_(arguments)) why = "the program " + arguments[0] + " could not be started";
    } else {
        why = platform::StartDetached(arguments);
    }
    if (!why.empty())
        ui::Ui().MsgBox("Unable to start the sync of " + arguments[2] + ": " + why, ui::vbOKOnly,
                        ui::vbExclamation, kTitle);
}

void frmSetup::mnuRightClickSyncPPC_Click() {
    StartSync("5");
}

void frmSetup::mnuRightClickSyncPC_Click() {
    StartSync("4");
}

void frmSetup::StartProgramWith(ProgramStarter starter) {
    starter_ = std::move(starter);
}

void frmSetup::mnuToolsPPCGuest_Click() {
    Command([this] {
        ActiveSync().GuestMode(mnuToolsPPCGuest.Checked());
        // The check mark is set from the mode ActiveSync reports after the call, not from the
        // value passed in. If the call raises, the mark stays as it was.
        mnuToolsPPCGuest.Checked(ActiveSync().GuestMode());
    });
}

void frmSetup::mnuToolsEditIni_Click() {
    const std::string file =
        gConduitList() ? gConduitList()->FileName() : platform::BrisvelHome() + "/Brisvel.ini";
    std::vector<std::string> arguments = EditorCommand();
    const std::string editor = Joined(arguments);
    arguments.push_back(file);
    std::string why;
    if (!modShellandWait::ShellAndWait(arguments, kEditTimeOutSeconds, why)) {
        ui::Ui().MsgBox("Unable to open " + file + " with the editor " + editor + ": " + why,
                        ui::vbOKOnly, ui::vbExclamation, kTitle);
        return;
    }
    ReloadConduitList();
    // Only the desktop's opener needs the watch; for another editor the reload above already
    // follows the wait. The test looks at the command word, so an EDITOR naming xdg-open is
    // watched too.
    if (arguments.front() != "xdg-open") return;
    watchedFile_ = file;
    watchedStamp_ = FileStamp(file);
    watchTicksLeft_ = kEditTimeOutSeconds;
    tmrIniWatch.Enabled(true);
}

// The list is replaced before the grid is filled, because the commands use a row's number as the
// index into this list. If building the new list raises, the old list and grid both remain.
void frmSetup::ReloadConduitList() {
    gConduitList() = std::make_shared<cConduitList>();
    FillConduitGrid();
}

std::string frmSetup::FileStamp(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    // Only compared for equality, never parsed: the nanoseconds are not padded, so 100 s and 5 ns
    // with 812 bytes give "100.5:812".
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
           std::to_string(st.st_size);
}

void frmSetup::tmrIniWatch_Timer() {
    // The last tick switches the timer off but still makes its comparison. The limit in seconds
    // serves as a number of ticks, so the two agree only while the timer fires once a second.
    if (--watchTicksLeft_ <= 0) tmrIniWatch.Enabled(false);
    const std::string stamp = FileStamp(watchedFile_);
    if (stamp == watchedStamp_) return;
    // Stored before reloading, so a file that cannot be loaded is reported once per change and not
    // again at each tick.
    watchedStamp_ = stamp;
    Command([this] { ReloadConduitList(); });
}

void frmSetup::ForEachMatchingRow(const std::string& sAppId, const std::function<void()>& command) {
    // Row 0 is never visited. Each row is made current even if it does not match, so the last row
    // is current afterwards; when nothing matches, nothing is reported.
    for (int32_t row = 1; row < grdConduit.Rows(); ++row) {
        grdConduit.Row(row);
        if (sAppId.empty() || grdConduit.TextMatrix(row, 1) == sAppId) command();
    }
}

// The HotSync command of a row on the command line: the conduit's creator id and name first, as
// a right-click would give them; without them the registration would do nothing.
void frmSetup::InstallHotSyncFromCommandLine(bool install) {
    ui::Menu& item = install ? mnuRightClickConduitInstallPalm : mnuRightClickConduitUninstallPalm;
    if (!item.Enabled()) return;
    bool asked = true;
    // Without HotSync the conduit is not created at all, and asked stays true so that the menu
    // handler itself reports the part as left out.
    Command([&] { asked = !HotSync().IsInstalled() || AskConduitForHotSync(); });
    if (asked)
        item.Click();
    else
        Failed(kHotSyncFailed, ui::vbInformation,
               "the conduit cannot be created or does not answer, so it gives no creator id");
}

// silent_ is not switched back, so later commands of this window also collect texts instead of
// showing boxes.
void frmSetup::InstallConduit(const std::string& sAppId) {
    silent_ = true;
    ForEachMatchingRow(sAppId, [this] {
        mnuRightClickConduitInstallPPC.Click();
        InstallHotSyncFromCommandLine(true);
    });
}

void frmSetup::UninstallConduit(const std::string& sAppId) {
    silent_ = true;
    ForEachMatchingRow(sAppId, [this] {
        mnuRightClickConduitUninstallPPC.Click();
        InstallHotSyncFromCommandLine(false);
    });
}

// A package that the conduit does not name, or whose sync manager is not installed, is left out
// (the pop-up menu disables the item then).
void frmSetup::InstallApplication(const std::string& sAppId) {
    silent_ = true;
    ForEachMatchingRow(sAppId, [this] {
        // Each handler has its own Command, so an error while installing the Pocket PC package
        // still lets the Palm package be tried. This outer one covers the lookups; an error there
        // ends the row but not the loop.
        Command([this] {
            const int16_t index = CurrentIndex();
            if (!gConduitList()->PPCInstall(index).empty()) {
                if (ActiveSync().IsInstalled())
                    mnuRightClickApplicaitonPPC_Click();
                else
                    Done("ActiveSync is not installed: the Pocket PC package is left out");
            }
            if (!gConduitList()->PalmInstall(index).empty()) {
                if (HotSync().IsInstalled())
                    mnuRightClickApplicaitonPalm_Click();
                else
                    Done("HotSync is not installed: the Palm package is left out");
            }
        });
    });
}

}  // namespace brisvel
