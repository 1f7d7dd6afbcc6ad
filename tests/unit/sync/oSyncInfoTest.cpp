// The conduit-facing members of oSyncInfo acting on the status window: the bar rules, the status
// lines, cancelling, and when the window shows.
#include "brisvel/oSyncInfo.h"

#include <gtest/gtest.h>

#include "SyncWindowFixture.h"
#include "sync/oSyncInfoHost.h"

namespace brisvel::test {
namespace {

using BarTest = SyncWindowTest;

// One call on a bar running from 0 to max and standing at position, with the range and position
// expected afterwards. processesEvents tells whether the call let pending events run, which is
// when a press of Cancel can get in.
struct BarCase {
    const char* name;
    int32_t max, position;
    void (oSyncInfo::*op)(int32_t);
    int32_t argument;
    int32_t expectedMax, expectedPosition;
    bool processesEvents;
};

TEST_F(BarTest, BarRules) {
    // A refused move does not always skip the events: 9 + 1 reaches the maximum of 10 and returns
    // without processing them, while 2 - 5 falls below 0, leaves the bar at 2 and still processes
    // them. With INT32_MAX the sum 8 + argument would not fit in 32 bits, so the limit must be
    // tested without wrapping. A maximum of -3 keeps the old range of 10 but still sets the
    // position back to 0.
    const BarCase cases[] = {
        {"MaxBar 0 leaves 0..1 at 0", 10, 7, &oSyncInfo::UpdateStatusMaxBar, 0, 1, 0, false},
        {"MaxBar starts a new task", 10, 7, &oSyncInfo::UpdateStatusMaxBar, 250, 250, 0, true},
        {"MaxBar below the position", 10, 9, &oSyncInfo::UpdateStatusMaxBar, 5, 5, 0, true},
        {"MaxBar negative keeps the range", 10, 7, &oSyncInfo::UpdateStatusMaxBar, -3, 10, 0, true},
        {"Increment onto the maximum is refused", 10, 9, &oSyncInfo::UpdateStatusIncrementBar, 1,
         10, 9, false},
        {"Increment below the maximum moves", 10, 8, &oSyncInfo::UpdateStatusIncrementBar, 1, 10, 9,
         true},
        {"Increment past the minimum is refused", 10, 2, &oSyncInfo::UpdateStatusIncrementBar, -5,
         10, 2, true},
        {"Increment does not overflow", 10, 8, &oSyncInfo::UpdateStatusIncrementBar, INT32_MAX, 10,
         8, false},
        {"Value at the maximum does nothing", 10, 3, &oSyncInfo::UpdateStatusBarValue, 10, 10, 3,
         false},
        {"Value below the maximum is set", 10, 3, &oSyncInfo::UpdateStatusBarValue, 9, 10, 9, true},
        {"Negative value leaves the bar", 10, 3, &oSyncInfo::UpdateStatusBarValue, -1, 10, 3, true},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ProgressBar& bar = form_->ProgressBar1;
        // The bar is shared by the cases, so the range is restored before the position: the first
        // case leaves a maximum of 1, and the second starts at position 7.
        bar.Min(0);
        bar.Max(c.max);
        bar.Value(c.position);
        int32_t eventsBefore = ui_.DoEventsCount();
        (Info().*c.op)(c.argument);
        EXPECT_EQ(bar.Min(), 0);
        EXPECT_EQ(bar.Max(), c.expectedMax);
        EXPECT_EQ(bar.Value(), c.expectedPosition);
        // The count grows across the cases, so only its change during the call matters, not how
        // often events were processed.
        EXPECT_EQ(ui_.DoEventsCount() > eventsBefore, c.processesEvents);
    }
}

using StatusTest = SyncWindowTest;

// The flag and the button are reset separately. A new main status clears the flag, so a conduit
// has to poll CancelSync before it posts the next one or the request is lost; a detail line leaves
// it set.
TEST_F(StatusTest, CancelHoldsUntilTheNextMainStatusWhileTheButtonStaysDisabled) {
    EXPECT_FALSE(Info().CancelSync());
    EXPECT_TRUE(form_->cmdCancel.Enabled());

    form_->cmdCancel_Click();
    EXPECT_TRUE(Info().CancelSync());
    EXPECT_FALSE(form_->cmdCancel.Enabled());
    form_->cmdCancel_Click();  // a second press changes nothing
    EXPECT_TRUE(Info().CancelSync());

    Info().UpdateStatusDetail("still working");
    EXPECT_TRUE(Info().CancelSync());
    Info().UpdateStatusMain("Next table");
    EXPECT_FALSE(Info().CancelSync());
    EXPECT_FALSE(form_->cmdCancel.Enabled());

    // Only the host's setter gives the button back.
    oSyncInfoHost::CancelSync(Info(), false);
    EXPECT_TRUE(form_->cmdCancel.Enabled());
}

TEST_F(StatusTest, CancelPressedWhileTheConduitProcessesEventsReachesItsNextPoll) {
    // The event count starts from zero here, as neither loading the window nor UpdateStatusMain
    // processes events. The third processing is therefore the second increment: the bar reaches 2,
    // the click sets the flag, and the poll ends the loop with done at 2.
    ui_.At(3, [&] { form_->cmdCancel_Click(); });
    Info().UpdateStatusMain("Copying");
    Info().UpdateStatusMaxBar(5);  // 1st processing of events
    int32_t done = 0;
    while (!Info().CancelSync() && done < 5) {
        Info().UpdateStatusIncrementBar(1);  // 2nd, 3rd, ...
        ++done;
    }
    EXPECT_EQ(done, 2);
    EXPECT_EQ(form_->ProgressBar1.Value(), 2);
}

// Log, bar and detail calls work on the hidden window without showing it, so a conduit that never
// posts a main status leaves no window on the screen.
TEST_F(StatusTest, WindowShowsAtTheFirstMainStatusOnly) {
    Info().UpdateLog("a line");
    Info().UpdateStatusMaxBar(10);
    Info().UpdateStatusIncrementBar(1);
    Info().UpdateStatusBarValue(5);
    Info().UpdateStatusDetail("detail");
    EXPECT_FALSE(form_->Visible());
    EXPECT_FALSE(form_->Shown());
    EXPECT_EQ(ui_.CountOf("show frmStatus"), 0);

    Info().UpdateStatusMain("Reading");
    Info().UpdateStatusMain("Writing");
    EXPECT_TRUE(form_->Visible());
    EXPECT_EQ(ui_.CountOf("show frmStatus"), 1);
    EXPECT_EQ(form_->Label1.Caption(), "Writing");
}

TEST_F(StatusTest, MainStatusEmptiesTheDetailLineAndRepaints) {
    Info().UpdateStatusDetail("record 4");
    EXPECT_EQ(form_->Label2.Caption(), "record 4");
    // Sampled after the detail call, so that only the repaints made by UpdateStatusMain are
    // counted.
    int32_t refreshes = ui_.CountOf("refresh frmStatus");
    Info().UpdateStatusMain("Second pass");
    EXPECT_EQ(form_->Label1.Caption(), "Second pass");
    EXPECT_EQ(form_->Label2.Caption(), "");
    EXPECT_EQ(ui_.CountOf("refresh frmStatus"), refreshes + 2);
}

TEST_F(StatusTest, WithoutAStatusWindowEveryMemberIsQuiet) {
    std::shared_ptr<oSyncInfo> info = form_->SyncInfo;
    // The object finds its window through gStatusForm, so clearing that cuts the link, while form_
    // keeps the window alive to check that nothing reached it.
    gStatusForm().reset();
    EXPECT_NO_THROW({
        info->UpdateStatusMain("x");
        info->UpdateStatusDetail("y");
        info->UpdateStatusMaxBar(3);
        info->UpdateStatusIncrementBar(1);
        info->UpdateStatusBarValue(1);
        oSyncInfoHost::CancelSync(*info, true);
    });
    // The cancel flag is kept in the object itself, so it can be set and read back with no window
    // installed.
    EXPECT_TRUE(info->CancelSync());
    EXPECT_FALSE(form_->Visible());
}

}  // namespace
}  // namespace brisvel::test
