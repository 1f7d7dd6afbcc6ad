// frmStatus: the status window of a sync run. It shows the conduit's name, author, version and
// icon, a main and a detail status line, a progress bar, a Cancel button, and a frame with a
// second bar for single file transfers. It stays hidden until the run first reports status.
// The sync driver's operations (BeginSync, SyncFinish, SyncStop) belong to this class and live in
// frmStatus_Sync.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "brisvel/Enums.h"
#include "brisvel/FileLock.h"
#include "brisvel/oSyncInfo.h"
#include "common/ProgramExport.h"
#include "common/RunContext.h"
#include "platform/ui/Form.h"

namespace brisvel {

class ISyncNotify;
class CConduitInfoHost;
class CDeviceHost;
class cConduitList;

class BRISVEL_PROGRAM_EXPORT frmStatus : public ui::Form {
  public:
    // The design size of the client area in twips, with the file-progress frame in view.
    static constexpr int32_t kDesignWidth = 5700;
    static constexpr int32_t kDesignHeight = 2960;
    // The gap below the frame that showing and hiding it adds and removes with it.
    static constexpr int32_t kFrameGap = 50;

    frmStatus();
    ~frmStatus() override;

    // The run's sync information; created when the window loads, with the cancel flag false.
    std::shared_ptr<oSyncInfo> SyncInfo;

    // Controls.
    ui::PictureBox imgIcon;
    ui::Label Label1;  // main status line
    ui::Label Label2;  // detail status line
    ui::Label lblAuthor;
    ui::Label lblVersion;
    ui::ProgressBar ProgressBar1;
    ui::CommandButton cmdCancel;
    ui::Frame fFileProgress;
    ui::Label lblFileProgress;       // inside fFileProgress
    ui::ProgressBar pbFileProgress;  // inside fFileProgress

    // The sync driver (frmStatus_Sync.cpp).
    // The text a run without an application id fails with: how the program is started (CR LF
    // line ends).
    static std::string UsageText();
    bool BeginSync(std::string sApplicationID, int16_t DatabaseFor, std::string& sErrMsg);
    // Ends a run whose conduit finished: closes (and so saves) every database of the run before
    // it records the sync times. False, with the text in sErrMsg, when a save failed: the run
    // then failed, and no sync time is recorded.
    bool SyncFinish(std::string& sErrMsg);
    bool SyncFinish();
    void SyncStop();
    // How long a run waits for another run of the same conduit and device to end.
    static constexpr int32_t kRunWaitSeconds = 30;
    // The folder for the PDB files of a run on the PC in place of the conduit's own (the
    // program's -Save switch); empty for the conduit's own. Set before BeginSync.
    void SaveFolder(const std::string& folder) { saveFolder_ = folder; }
    const std::string& SaveFolder() const { return saveFolder_; }

    // Shows the window, not modal, the first time; later calls do nothing.
    void ShowForm();
    bool Shown() const { return shown_; }
    // Takes the file-progress frame out of view (the window loses the frame's height and the
    // gap) and sets the normal mouse pointer.
    void HideFileProgress();
    // Shows the frame for one transfer of sFileName, iMax bytes long (bUpload: from the device to
    // the PC), shows the window, and sets the arrow-and-hourglass pointer.
    void ShowFileProgress(const std::string& sFileName, int32_t iMax, bool bUpload);
    // Moves the file bar to Value unless Value is beyond its maximum; processes window events.
    void UpdateFileProgress(int32_t Value);

    // Events.
    void Form_Load() override;
    void cmdCancel_Click();
    // The close box only cancels the run (the window stays); unloading by the program ends it.
    void Form_QueryUnload(int32_t& Cancel, int32_t UnloadMode) override;
    void Form_Unload(int32_t& Cancel) override;

  private:
    // The run as engine code sees it while this window is loaded.
    class Run final : public RunContext {
      public:
        explicit Run(frmStatus& form) : form_(form) {}
        std::string DeviceName() const override;
        eDeviceType DeviceType() const override;
        std::shared_ptr<PDBFileSystem> FileSystem() const override;
        bool CancelSync() const override;
        void ShowFileProgress(const std::string& sFileName, int32_t iMax, bool bUpload) override;
        void UpdateFileProgress(int32_t Value) override;
        void HideFileProgress() override;
        void DoEvents() override;

      private:
        frmStatus& form_;
    };

    // Steps of BeginSync (frmStatus_Sync.cpp and frmStatus_Transport.cpp): the device of the
    // run's transport (false with the text for a transport this version lacks); the conduit's
    // own PC folder, which must exist; the conduit with its window and file system, once the run
    // holds its lock (false with the text when the -Save folder is missing or the conduit cannot
    // be created); the creation of the conduit; the caption, author, version and icon of the
    // conduit; the file system handed to it.
    bool PrepareDevice(std::string& beginLine, std::string& sErrMsg);
    // The Pocket PC of an ActiveSync run: the connection opened, the device's name and clock.
    bool PrepareActiveSync(std::string& beginLine, std::string& sErrMsg);
    // The handheld of a HotSync run: its user's name and its clock, from the sync library.
    bool PrepareHotSync(std::string& beginLine, std::string& sErrMsg);
    bool CheckPcFolder(const cConduitList& list, const std::string& appId,
                       const std::string& pcFolder, std::string& sErrMsg);
    bool StartConduit(const std::string& icon, const std::string& className,
                      const std::string& pcFolder, std::string& sErrMsg);
    bool CreateConduit(const std::string& className, std::string& sErrMsg);
    void DressWindow(const std::string& icon, const std::string& className);
    void PrepareFileSystem(const std::string& databaseFolder, const std::string& pcFolder);
    // Closes the device connection while the run, not yet its file system, holds it.
    void ReleaseConnection();
    // Takes the lock that keeps two runs of one conduit and device apart, for the whole run.
    bool LockRun(const std::string& sApplicationID, const std::string& pcFolder,
                 std::string& sErrMsg);
    // Closes every database of the run's file system (frmStatus_Finish.cpp); false with the first
    // failure's text.
    bool CloseDatabases(std::string& sErrMsg);

    bool shown_ = false;
    bool frameInView_ = true;  // the design shows it
    Run run_{*this};

    // The run's fields, set by the sync driver.
    std::shared_ptr<ISyncNotify> conduit_;
    std::shared_ptr<CConduitInfoHost> conduitInfo_;
    std::shared_ptr<CDeviceHost> device_;
    eDatabaseForType databaseFor_ = dftWindows;
    std::string creatorId_;
    std::string dressingFailure_;  // why the conduit did not answer, for the log
    std::unique_ptr<FileLock> runLock_;
    std::string saveFolder_;
    std::string cePath_;           // the conduit's folder on the Pocket PC
    bool ownsConnection_ = false;  // opened by this run and not yet handed to its file system
};

}  // namespace brisvel
