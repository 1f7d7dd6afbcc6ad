// The setup mode with a display: the setup window is shown, and the mode ends only once the
// window and the about box it opened are both closed.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "setup/frmAbout.h"
#include "setup/frmSetup.h"
#include "startup/SetupModes.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "sync/RunState.h"

namespace brisvel {
namespace {

// Scripted services that keep the forms they were asked to show, by name.
class ShowingUi : public ui::ScriptedUi {
  public:
    void ShowForm(ui::Form& form, bool modal) override {
        shown[form.Name()] = &form;
        ui::ScriptedUi::ShowForm(form, modal);
    }
    std::map<std::string, ui::Form*> shown;
};

TEST(SetupMode, EndsWhenTheWindowAndItsAboutBoxAreClosed) {
    test::TempDir home;
    test::ScopedEnv env("BRISVEL_HOME", home.Path());
    ShowingUi ui;
    ui::ScopedUiServices scope(ui);
    int32_t closedAt = 0;
    ui.At(1, [&] { static_cast<frmSetup*>(ui.shown.at("frmSetup"))->mnuHelpAbout.Click(); });
    ui.At(2, [&] { ui.shown.at("frmSetup")->CloseBox(); });
    ui.At(4, [&] {
        closedAt = ui.DoEventsCount();
        ui.shown.at("frmAbout")->CloseBox();
    });
    ui.At(50, [] { throw std::runtime_error("the setup mode did not end"); });
    EXPECT_EQ(modMain::SetupMode(true), modMain::mainSucceeded);
    EXPECT_EQ(closedAt, 4);  // the window was closed at 2; the mode waited for the about box
    EXPECT_EQ(ui.DoEventsCount(), 4);
    gConduitList().reset();
}

}  // namespace
}  // namespace brisvel
