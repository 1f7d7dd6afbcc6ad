// The status window itself: its loaded state, the close box, the file-progress frame and the run
// context it gives engine code while loaded.
#include "sync/frmStatus.h"

#include <gtest/gtest.h>

#include "SyncWindowFixture.h"
#include "common/RunContext.h"
#include "platform/paths/modUserName.h"
#include "registry/CDeviceHost.h"
#include "sync/oSyncInfoHost.h"

namespace brisvel::test {
namespace {

using frmStatusTest = SyncWindowTest;

// The fixture has already called Load, so these are the values loading alone leaves, before a run
// hides the progress frame or names a device.
TEST_F(frmStatusTest, LoadedWindowIsHiddenWithEmptyLinesAndAFreshSyncInfo) {
    EXPECT_EQ(form_->Caption(), "Conduit Status");
    EXPECT_FALSE(form_->Visible());
    EXPECT_EQ(form_->Label1.Caption(), "");
    EXPECT_EQ(form_->Label2.Caption(), "");
    EXPECT_EQ(form_->cmdCancel.Caption(), "Cancel");
    EXPECT_TRUE(form_->cmdCancel.Enabled());
    EXPECT_EQ(form_->fFileProgress.Caption(), "File Upload/Download Progress ");
    ASSERT_NE(form_->SyncInfo, nullptr);
    EXPECT_FALSE(form_->SyncInfo->CancelSync());
    EXPECT_EQ(form_->SyncInfo->FileSystem(), nullptr);
}

// The user's close box counts as a press of Cancel: it sets the flag and disables the button, but
// the window stays up so the run can reach its next poll. Only the program's own Unload takes the
// window away.
TEST_F(frmStatusTest, CloseBoxCancelsAndKeepsTheWindowOpen) {
    form_->ShowForm();
    form_->CloseBox();
    EXPECT_TRUE(form_->SyncInfo->CancelSync());
    EXPECT_FALSE(form_->cmdCancel.Enabled());
    EXPECT_TRUE(form_->Loaded());
    EXPECT_TRUE(form_->Visible());
    EXPECT_EQ(ui_.CountOf("unload frmStatus"), 0);
}

TEST_F(frmStatusTest, ShowFormShowsOnce) {
    form_->ShowForm();
    form_->ShowForm();
    EXPECT_TRUE(form_->Shown());
    EXPECT_EQ(ui_.CountOf("show frmStatus"), 1);
}

TEST_F(frmStatusTest, FileProgressFrameForATransfer) {
    int32_t fullHeight = form_->Height();
    form_->HideFileProgress();  // as at the start of every run
    int32_t runHeight = form_->Height();
    // Hiding the frame shortens the window by the frame and the gap beside it; showing it again
    // must give back exactly that amount.
    EXPECT_EQ(runHeight, fullHeight - form_->fFileProgress.Height() - frmStatus::kFrameGap);
    EXPECT_EQ(ui_.MousePointer(), ui::vbDefault);
    EXPECT_FALSE(form_->Visible());  // hiding the frame does not show the window

    // A size of 0 cannot span a bar starting at 1, so the maximum becomes 1 and the bar stands
    // full at once. The last argument picks the direction in the frame's caption: true is from the
    // handheld, false is to it.
    form_->ShowFileProgress("MemoDB.pdb", 0, true);
    EXPECT_TRUE(form_->Visible());
    EXPECT_EQ(form_->fFileProgress.Caption(), "HandHeld to PC");
    EXPECT_EQ(form_->lblFileProgress.Caption(), "MemoDB.pdb");
    EXPECT_EQ(form_->pbFileProgress.Max(), 1);
    EXPECT_EQ(form_->pbFileProgress.Value(), 1);
    EXPECT_EQ(form_->Height(), fullHeight);
    EXPECT_EQ(ui_.MousePointer(), ui::vbArrowHourglass);
    form_->HideFileProgress();
    EXPECT_EQ(form_->Height(), runHeight);

    form_->ShowFileProgress("ToDoDB.pdb", 4096, false);
    EXPECT_EQ(form_->fFileProgress.Caption(), "PC to HandHeld");
    EXPECT_EQ(form_->pbFileProgress.Min(), 1);
    EXPECT_EQ(form_->pbFileProgress.Max(), 4096);
    EXPECT_EQ(form_->pbFileProgress.Value(), 1);
    // One past the maximum of 4096 is ignored rather than clamped, so the bar stays at 1.
    form_->UpdateFileProgress(4097);  // beyond the maximum: unchanged
    EXPECT_EQ(form_->pbFileProgress.Value(), 1);
    form_->UpdateFileProgress(4096);  // the file bar may reach its maximum
    EXPECT_EQ(form_->pbFileProgress.Value(), 4096);
    form_->HideFileProgress();
    EXPECT_EQ(form_->Height(), runHeight);

    // A transfer of an empty file right after a longer one still gets the 1..1 bar.
    form_->ShowFileProgress("Empty.pdb", 0, true);
    EXPECT_EQ(form_->pbFileProgress.Max(), 1);
    EXPECT_EQ(form_->pbFileProgress.Value(), 1);
}

// The height changes only when the frame really appears or disappears. If a second hide subtracted
// again, or a second show added again, the window would drift in size over a run with many files.
TEST_F(frmStatusTest, RepeatedHideOrShowKeepsTheHeightInStep) {
    int32_t fullHeight = form_->Height();
    form_->HideFileProgress();
    int32_t runHeight = form_->Height();
    form_->HideFileProgress();
    EXPECT_EQ(form_->Height(), runHeight);
    form_->ShowFileProgress("a", 10, true);
    form_->ShowFileProgress("b", 10, true);
    EXPECT_EQ(form_->Height(), fullHeight);
}

TEST_F(frmStatusTest, CancelDuringAFileCopyIsSeenByThePollingEngine) {
    form_->ShowFileProgress("Big.pdb", 100, true);
    // The click is counted from the events processed so far, because showing the frame may already
    // have processed some. Each progress update processes events once, so the click lands in the
    // second update: position goes 10, 20, and the next poll stops the loop at 20 of 100.
    ui_.At(ui_.DoEventsCount() + 2, [&] { form_->cmdCancel_Click(); });
    RunContext& run = CurrentRun();
    int32_t position = 0;
    while (position < 100 && !run.CancelSync()) run.UpdateFileProgress(position += 10);
    EXPECT_EQ(position, 20);
    EXPECT_EQ(form_->pbFileProgress.Value(), 20);
}

// Without a device the context answers with the current user's name and dtPC; once the host sets a
// device, the same calls answer from it.
TEST_F(frmStatusTest, RunContextFollowsTheLoadedWindow) {
    EXPECT_TRUE(RunInProgress());
    EXPECT_EQ(CurrentRun().DeviceName(), modUserName::CurrentUserName());  // no device yet
    EXPECT_EQ(CurrentRun().DeviceType(), dtPC);
    form_->cmdCancel_Click();
    EXPECT_TRUE(CurrentRun().CancelSync());

    auto device = std::make_shared<CDeviceHost>();
    device->DeviceName("Jane's Pocket PC");
    device->DeviceType(dtActiveSync);
    oSyncInfoHost::Device(*form_->SyncInfo, device);
    EXPECT_EQ(CurrentRun().DeviceName(), "Jane's Pocket PC");
    EXPECT_EQ(CurrentRun().DeviceType(), dtActiveSync);

    // The fixture still holds the window and gStatusForm still points to it, so it is unloading,
    // not destruction, that ends the run. CurrentRun stays callable afterwards and falls back to
    // its idle answers: the cancel pressed above is no longer reported.
    form_->Unload();  // by the program: the window goes
    EXPECT_FALSE(form_->Loaded());
    EXPECT_FALSE(RunInProgress());
    EXPECT_FALSE(CurrentRun().CancelSync());
    EXPECT_EQ(CurrentRun().FileSystem(), nullptr);
}

// Stands outside the fixture, whose own loaded window would keep a run in progress.
TEST(frmStatusLifetime, DestroyedWindowLeavesNoRunBehind) {
    ui::ScriptedUi ui;
    ui::ScopedUiServices scoped(ui);
    {
        // No Unload is called here: the destructor must do it, exactly once, while the scripted
        // services are still there to record it.
        frmStatus form;
        form.Load();
        EXPECT_TRUE(RunInProgress());
    }
    EXPECT_FALSE(RunInProgress());
    EXPECT_EQ(ui.CountOf("unload frmStatus"), 1);
}

}  // namespace
}  // namespace brisvel::test
