// frmSetup: the program's main window. A grid of the conduits of Brisvel.ini with their icons,
// a pop-up menu of what can be done with one conduit (configure it, register it with ActiveSync
// and HotSync or remove it, install its applications, sync it), ActiveSync's guest-only mode and
// editing Brisvel.ini. Loaded without being shown it serves the install and uninstall modes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "activesync/cActiveSync.h"
#include "common/ProgramExport.h"
#include "hotsync/cHotSync.h"
#include "platform/ui/Form.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Menu.h"
#include "setup/cIconExtract.h"

namespace brisvel {

class frmAbout;

class BRISVEL_PROGRAM_EXPORT frmSetup : public ui::Form {
  public:
    // Starts a program with an argument list (the program first), not waiting for it; false
    // when it cannot be started. The setup window's sync commands go through it.
    using ProgramStarter = std::function<bool(const std::vector<std::string>& arguments)>;

    frmSetup();
    ~frmSetup() override;

    // The public operations of the install and uninstall modes: silent mode on, then for every
    // grid row whose AppId is sAppId (letter case counts; "" matches every row) the command.
    void InstallConduit(const std::string& sAppId);
    void UninstallConduit(const std::string& sAppId);
    void InstallApplication(const std::string& sAppId);

    bool Silent() const { return silent_; }
    // What the commands of silent mode could not do, one text per failure, in order (the texts
    // the message boxes would have shown, after the AppId and ": "); the install and uninstall
    // modes report them on the terminal.
    const std::vector<std::string>& SilentFailures() const { return silentFailures_; }
    // What the commands of silent mode did, and what they left out because HotSync or
    // ActiveSync is not installed, one text each, in order (after the AppId and ": ").
    const std::vector<std::string>& SilentDone() const { return silentDone_; }

    // The about box shown by "About Brisvel"; nullptr before. It lives as long as this window.
    const std::shared_ptr<frmAbout>& About() const { return about_; }

    // Replaces how programs are started (tests); empty restores the detached start.
    void StartProgramWith(ProgramStarter starter);

    // Events.
    void Form_Load() override;
    void grdConduit_DblClick();
    // Button 2 (the right button) shows the pop-up menu; other buttons do nothing.
    void grdConduit_MouseUp(int16_t Button, int16_t Shift, float x, float y);
    void mnuFileExit_Click();
    void mnuToolsPPCGuest_Click();
    void mnuToolsEditIni_Click();
    void mnuHelpAbout_Click();
    void mnuRightClickProperties_Click();
    void mnuRightClickConduitInstallAll_Click();
    void mnuRightClickConduitInstallPPC_Click();
    void mnuRightClickConduitInstallPalm_Click();
    void mnuRightClickConduitUnInstallAll_Click();
    void mnuRightClickConduitUninstallPPC_Click();
    void mnuRightClickConduitUninstallPalm_Click();
    void mnuRightClickApplicaitonPPC_Click();
    void mnuRightClickApplicaitonPalm_Click();
    void mnuRightClickSyncPPC_Click();
    void mnuRightClickSyncPC_Click();

    // Controls, in declaration order.
    ui::PictureBox Picture1;
    ui::Grid grdConduit;
    ui::Menu mnuFile;
    ui::Menu mnuFileExit;
    ui::Menu mnuTools;
    ui::Menu mnuToolsPPCGuest;
    ui::Menu mnuToolsEditIni;
    ui::Menu mnuHelp;
    ui::Menu mnuHelpAbout;
    ui::Menu mnuRightClick;
    ui::Menu mnuRightClickProperties;
    ui::Menu mnuRightClickConduit;
    ui::Menu mnuRightClickConduitInstallAll;
    ui::Menu mnuRightClickConduitInstallPPC;
    ui::Menu mnuRightClickConduitInstallPalm;
    ui::Menu mnuRightClickConduitSep1;
    ui::Menu mnuRightClickConduitUnInstallAll;
    ui::Menu mnuRightClickConduitUninstallPPC;
    ui::Menu mnuRightClickConduitUninstallPalm;
    ui::Menu mnuRightClickApplicaiton;
    ui::Menu mnuRightClickApplicaitonPPC;
    ui::Menu mnuRightClickApplicaitonPalm;
    ui::Menu mnuRightClickSync;
    ui::Menu mnuRightClickSyncPPC;
    ui::Menu mnuRightClickSyncPC;
    // The desktop's opener returns once it has started an editor, before the user edited
    // anything: after "Edit Brisvel.ini" through it, this timer follows the file for the edit's
    // time-out and reloads the grid after each change.
    ui::Timer tmrIniWatch;

  private:
    // The file's modification time and size as a text; "" when it cannot be read.
    static std::string FileStamp(const std::string& path);
    void tmrIniWatch_Timer();
    void ReloadConduitList();
    void FillConduitGrid();
    void RowIcon(int32_t row, const std::string& icon, cIconExtract& extract);
    void SetActiveSyncMenus();
    void SetHotSyncMenus();

    cActiveSync& ActiveSync();
    cHotSync& HotSync();
    // Column 1 of the current row, and the row's conduit index.
    std::string CurrentAppId() const;
    int16_t CurrentIndex() const { return static_cast<int16_t>(grdConduit.Row()); }
    // Creates the current row's conduit and gives its name and creator id to the HotSync
    // object; false when it cannot be created, is no conduit or fails to answer.
    bool AskConduitForHotSync();
    // Runs a command; an error it raises is reported as its failure.
    void Command(const std::function<void()>& command);
    // A failure of a command: a message box, or in silent mode a text of SilentFailures.
    void Failed(const std::string& text, ui::MsgBoxIcon icon, const std::string& detail = "");
    void Done(const std::string& text);
    // For each grid row whose AppId matches, made the current row first.
    void ForEachMatchingRow(const std::string& sAppId, const std::function<void()>& command);
    void InstallHotSyncFromCommandLine(bool install);
    void StartSync(const char* databaseType);

    std::unique_ptr<cActiveSync> activeSync_;
    std::unique_ptr<cHotSync> hotSync_;
    std::shared_ptr<frmAbout> about_;
    ProgramStarter starter_;
    bool silent_ = false;
    std::vector<std::string> silentFailures_;
    std::vector<std::string> silentDone_;
    std::string watchedFile_, watchedStamp_;
    int32_t watchTicksLeft_ = 0;
};

}  // namespace brisvel
