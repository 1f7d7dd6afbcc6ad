// The status window: its controls, the file-progress frame, cancelling, and the run context it
// installs while loaded.
#include "sync/frmStatus.h"

#include "brisvel/CDevice.h"
#include "common/IgnoreErrors.h"
#include "platform/paths/modUserName.h"
#include "platform/ui/UiServices.h"
#include "sync/oSyncInfoHost.h"

namespace brisvel {

namespace {
// The frame fills the bottom of the window but for the gap, so that taking its height and the
// gap away leaves the window ending just above it.
constexpr int32_t kFrameTop = 1890;
constexpr int32_t kFrameHeight = 1020;
}  // namespace

frmStatus::frmStatus()
    : ui::Form("frmStatus", "Conduit Status", kDesignWidth, kDesignHeight),
      imgIcon(*this, "imgIcon", {120, 120, 480, 480}),
      Label1(*this, "Label1", {720, 120, 4860, 285}),
      Label2(*this, "Label2", {720, 450, 4860, 285}),
      lblAuthor(*this, "lblAuthor", {120, 1260, 4080, 240}),
      lblVersion(*this, "lblVersion", {120, 1530, 4080, 240}),
      ProgressBar1(*this, "ProgressBar1", {120, 840, 5460, 300}),
      cmdCancel(*this, "cmdCancel", {4380, 1290, 1200, 420}),
      fFileProgress(*this, "fFileProgress", {120, kFrameTop, 5460, kFrameHeight}),
      lblFileProgress(*this, "lblFileProgress", {120, 300, 5220, 255}),
      pbFileProgress(*this, "pbFileProgress", {120, 600, 5220, 300}) {
    Label1.Caption("Label1");
    Label2.Caption("Label2");
    cmdCancel.Caption("Cancel");
    fFileProgress.Caption("File Upload/Download Progress ");
}

frmStatus::~frmStatus() {
    ClearCurrentRun(&run_);
    ReleaseView();
}

void frmStatus::Form_Load() {
    Label1.Caption("");
    Label2.Caption("");
    SyncInfo = oSyncInfoHost::Create();
    oSyncInfoHost::CancelSync(*SyncInfo, false);
    cmdCancel.Enabled(true);
    SetCurrentRun(&run_);
}

void frmStatus::Form_Unload(int32_t&) {
    ClearCurrentRun(&run_);
}

void frmStatus::cmdCancel_Click() {
    if (!SyncInfo) return;
    oSyncInfoHost::CancelSync(*SyncInfo, true);
    cmdCancel.Enabled(false);
}

void frmStatus::Form_QueryUnload(int32_t& Cancel, int32_t UnloadMode) {
    if (UnloadMode == ui::vbFormControlMenu) {
        // A cancel request never closes the window: the run ends when the conduit returns.
        cmdCancel_Click();
        Cancel = 1;
        return;
    }
    // The program unloads the window: the run, if any is left, is released.
    SyncStop();
}

void frmStatus::ShowForm() {
    if (shown_) return;
    shown_ = true;
    Show(false);
}

void frmStatus::HideFileProgress() {
    // The driver hides the frame at the start of a run and each transfer shows and hides it; a
    // second hide in a row would cut into the controls above it, so it only hides what is shown.
    if (frameInView_) {
        frameInView_ = false;
        IgnoreErrors([&] { Height(Height() - fFileProgress.Height() - kFrameGap); });
    }
    Refresh();
    ui::Ui().DoEvents();
    ui::Ui().MousePointer(ui::vbDefault);
}

void frmStatus::ShowFileProgress(const std::string& sFileName, int32_t iMax, bool bUpload) {
    fFileProgress.Caption(bUpload ? "HandHeld to PC" : "PC to HandHeld");
    lblFileProgress.Caption(sFileName);
    IgnoreErrors([&] { pbFileProgress.Max(iMax == 0 ? 1 : iMax); });
    IgnoreErrors([&] { pbFileProgress.Min(1); });
    IgnoreErrors([&] { pbFileProgress.Value(1); });
    pbFileProgress.Refresh();
    ui::Ui().DoEvents();
    if (!frameInView_) {
        frameInView_ = true;
        IgnoreErrors([&] { Height(Height() + fFileProgress.Height() + kFrameGap); });
    }
    Refresh();
    ShowForm();
    ui::Ui().MousePointer(ui::vbArrowHourglass);
}

void frmStatus::UpdateFileProgress(int32_t Value) {
    if (Value <= pbFileProgress.Max()) IgnoreErrors([&] { pbFileProgress.Value(Value); });
    ui::Ui().DoEvents();
}

// ---- the run as engine code sees it ----

std::string frmStatus::Run::DeviceName() const {
    if (form_.SyncInfo && form_.SyncInfo->Device()) return form_.SyncInfo->Device()->DeviceName();
    return modUserName::CurrentUserName();
}

eDeviceType frmStatus::Run::DeviceType() const {
    if (form_.SyncInfo && form_.SyncInfo->Device()) return form_.SyncInfo->Device()->DeviceType();
    return dtPC;
}

std::shared_ptr<PDBFileSystem> frmStatus::Run::FileSystem() const {
    return form_.SyncInfo ? form_.SyncInfo->FileSystem() : nullptr;
}

bool frmStatus::Run::CancelSync() const {
    return form_.SyncInfo && form_.SyncInfo->CancelSync();
}

void frmStatus::Run::ShowFileProgress(const std::string& sFileName, int32_t iMax, bool bUpload) {
    form_.ShowFileProgress(sFileName, iMax, bUpload);
}

void frmStatus::Run::UpdateFileProgress(int32_t Value) {
    form_.UpdateFileProgress(Value);
}

void frmStatus::Run::HideFileProgress() {
    form_.HideFileProgress();
}

void frmStatus::Run::DoEvents() {
    ui::Ui().DoEvents();
}

}  // namespace brisvel
