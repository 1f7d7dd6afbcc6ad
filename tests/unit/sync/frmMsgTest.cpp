// The self-closing message window on the virtual clock.
#include "sync/frmMsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ScriptedUi.h"

namespace brisvel::test {
namespace {

class frmMsgTest : public ::testing::Test {
  protected:
    // The observer keeps a caption only when it differs from the last one kept, so repeated
    // notifications between ticks add nothing.
    frmMsgTest() : scoped_(ui_) {
        form_.Observe([this] {
            const std::string& caption = form_.OKButton.Caption();
            if (captions_.empty() || captions_.back() != caption) captions_.push_back(caption);
        });
    }

    // Declaration order matters: the scripted services are in place before form_ is built and
    // outlive it.
    ui::ScriptedUi ui_;
    ui::ScopedUiServices scoped_;
    frmMsg form_;
    std::vector<std::string> captions_;
};

// Ticks come 1000 ms apart: the first replaces OK with Close (5 Sec), the fifth, at 5000, gives
// Close (1 Sec), and the sixth closes the window at 6000.
TEST_F(frmMsgTest, ClosesItselfOnTheSixthTick) {
    form_.ShowMsg("The conduit failed.");
    EXPECT_TRUE(form_.Closed());
    EXPECT_EQ(ui_.Clock(), 6000);
    EXPECT_EQ(form_.Caption(), "Error");
    EXPECT_EQ(form_.txtMsg.Text(), "The conduit failed.");
    EXPECT_EQ(captions_,
              (std::vector<std::string>{"OK", "Close (5 Sec)", "Close (4 Sec)", "Close (3 Sec)",
                                        "Close (2 Sec)", "Close (1 Sec)"}));
    EXPECT_FALSE(form_.tmrClose.Enabled());
    EXPECT_TRUE(form_.Loaded());  // the caller unloads it
    EXPECT_EQ(ui_.CountOf("show frmMsg"), 1);
}

TEST_F(frmMsgTest, ButtonClosesAtOnce) {
    // The click runs at the first processing of events inside ShowMsg, before the clock moves.
    ui_.At(1, [&] { form_.OKButton_Click(); });
    form_.ShowMsg("Stopped.");
    EXPECT_EQ(ui_.Clock(), 0);
    EXPECT_EQ(ui_.DoEventsCount(), 1);
    EXPECT_FALSE(form_.tmrClose.Enabled());
}

TEST_F(frmMsgTest, CloseBoxEndsTheWaitAndKeepsTheWindowLoaded) {
    // 2500 lies between the second and third ticks, hence Close (4 Sec).
    ui_.AtTime(2500, [&] { form_.CloseBox(); });
    form_.ShowMsg("Closing by hand.");
    EXPECT_EQ(ui_.Clock(), 2500);
    EXPECT_EQ(form_.OKButton.Caption(), "Close (4 Sec)");
    EXPECT_TRUE(form_.Loaded());
    form_.Unload();
    EXPECT_FALSE(form_.tmrClose.Enabled());
}

TEST_F(frmMsgTest, ReloadedWindowCountsFromFiveAgain) {
    form_.ShowMsg("first");
    form_.Unload();
    // The virtual clock runs on from the first message, so this click comes 2500 ms into the
    // second, after two ticks.
    ui_.AtTime(6000 + 2500, [&] { form_.OKButton_Click(); });
    form_.ShowMsg("second");
    EXPECT_EQ(form_.Ticks(), 2);
    EXPECT_EQ(form_.OKButton.Caption(), "Close (4 Sec)");
    EXPECT_EQ(ui_.Clock(), 6000 + 2500);
}

}  // namespace
}  // namespace brisvel::test
