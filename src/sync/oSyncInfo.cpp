// The sync-information object of a run: its status, bar and log members act on the process's
// status window and log, and never report a failure of either to the conduit.
#include "brisvel/oSyncInfo.h"

#include "common/IgnoreErrors.h"
#include "platform/ui/UiServices.h"
#include "sync/CLog.h"
#include "sync/RunState.h"
#include "sync/frmStatus.h"
#include "sync/oSyncInfoHost.h"

namespace brisvel {

// Turns a conduit's calls during a run into changes of the status window and lines in the log, and
// lets the host set the run's objects. The window members fetch the form from gStatusForm on each
// call and leave the controls alone when there is none. Both sides share the cancel flag:
// CancelSync sets it, and a new main line clears it.
void oSyncInfo::UpdateStatusMain(const std::string& Value) {
    if (auto form = gStatusForm()) {
        IgnoreErrors([&] { form->ShowForm(); });
        IgnoreErrors([&] {
            form->Label1.Caption(Value);
            form->Label1.Refresh();
        });
        IgnoreErrors([&] {
            form->Label2.Caption("");
            form->Label2.Refresh();
        });
    }
    cancel_ = false;
}

void oSyncInfo::UpdateStatusDetail(const std::string& Value) {
    if (auto form = gStatusForm()) {
        IgnoreErrors([&] {
            form->Label2.Caption(Value);
            form->Label2.Refresh();
        });
    }
    // Runs without a window too; handling events here lets the window react while the conduit is
    // still at work.
    IgnoreErrors([] { ui::Ui().DoEvents(); });
}

void oSyncInfo::UpdateStatusMaxBar(int32_t Value) {
    auto form = gStatusForm();
    if (!form) return;
    ui::ProgressBar& bar = form->ProgressBar1;
    if (Value != 0) {
        IgnoreErrors([&] { bar.Min(0); });
        IgnoreErrors([&] { bar.Max(Value); });
        IgnoreErrors([&] { bar.Value(0); });
        IgnoreErrors([] { ui::Ui().DoEvents(); });
    } else {
        // The value returns to 0 before the maximum drops to 1, so a bar at 40 of 50 never stands
        // above its maximum.
        IgnoreErrors([&] { bar.Value(0); });
        IgnoreErrors([&] { bar.Max(1); });
    }
}

void oSyncInfo::UpdateStatusIncrementBar(int32_t Value) {
    auto form = gStatusForm();
    if (!form) return;
    ui::ProgressBar& bar = form->ProgressBar1;
    // Added in 64 bits, so a large step cannot wrap round. A sum that reaches the maximum is not
    // shown: at 2 of 3, a step of 1 leaves the bar at 2.
    int64_t position = int64_t{bar.Value()} + Value;
    if (position < bar.Max()) {
        IgnoreErrors([&] { bar.Value(static_cast<int32_t>(position)); });
        IgnoreErrors([] { ui::Ui().DoEvents(); });
    }
}

void oSyncInfo::UpdateStatusBarValue(int32_t Value) {
    auto form = gStatusForm();
    if (!form) return;
    ui::ProgressBar& bar = form->ProgressBar1;
    if (Value < bar.Max()) {
        IgnoreErrors([&] { bar.Value(Value); });
        IgnoreErrors([] { ui::Ui().DoEvents(); });
    }
}

void oSyncInfo::UpdateLog(const std::string& Value) {
    IgnoreErrors([&] { gLog().UpdateLog(Value, false); });
}

// ---- host side ----

std::shared_ptr<oSyncInfo> oSyncInfoHost::Create() {
    return std::shared_ptr<oSyncInfo>(new oSyncInfo);
}

void oSyncInfoHost::FileSystem(oSyncInfo& info, std::shared_ptr<PDBFileSystem> value) {
    info.fileSystem_ = std::move(value);
}

void oSyncInfoHost::ConduitInfo(oSyncInfo& info, std::shared_ptr<CConduitInfo> value) {
    info.conduitInfo_ = std::move(value);
}

void oSyncInfoHost::Device(oSyncInfo& info, std::shared_ptr<CDevice> value) {
    info.device_ = std::move(value);
}

void oSyncInfoHost::CancelSync(oSyncInfo& info, bool value) {
    info.cancel_ = value;
    // The flag is already set here, so a missing window or a failing button does not lose it.
    if (auto form = gStatusForm()) IgnoreErrors([&] { form->cmdCancel.Enabled(!value); });
}

}  // namespace brisvel
