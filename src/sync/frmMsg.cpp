// The self-closing message window.
#include "sync/frmMsg.h"

#include "platform/ui/UiServices.h"

namespace brisvel {

namespace {
constexpr int32_t kLastCountedTick = 5;
constexpr int32_t kWaitSliceMs = 100;
}  // namespace

frmMsg::frmMsg()
    : ui::Form("frmMsg", "Error", 5400, 2460),
      txtMsg(*this, "txtMsg", {120, 120, 5160, 1620}),
      OKButton(*this, "OKButton", {3900, 1860, 1380, 420}),
      tmrClose(*this, "tmrClose", 1000, [this] { tmrClose_Timer(); }) {
    OKButton.Caption("OK");
}

frmMsg::~frmMsg() {
    ReleaseView();
}

void frmMsg::Form_Load() {
    closed_ = false;
    ticks_ = 0;
}

// Runs before the increment in tmrClose_Timer, so 5 shows at opening and again after the first
// tick; the fifth tick shows 1 and the sixth closes.
void frmMsg::CountDownCaption() {
    OKButton.Caption("Close (" + std::to_string(kLastCountedTick - ticks_) + " Sec)");
}

void frmMsg::ShowMsg(const std::string& Value) {
    Load();
    txtMsg.Text(Value);
    txtMsg.Refresh();
    CountDownCaption();
    tmrClose.Enabled(true);
    Show(false);
    // A window unloaded by other code while waiting ends the wait as well.
    while (!closed_ && Loaded()) ui::Ui().WaitEvents(kWaitSliceMs);
}

// With ticks_ at 5 the timer takes the same path as a click on the button.
void frmMsg::tmrClose_Timer() {
    if (ticks_ != kLastCountedTick) {
        CountDownCaption();
        ++ticks_;
    } else {
        OKButton_Click();
    }
}

// Only sets the flag that ends the loop in ShowMsg; the window stays loaded for the caller to
// unload.
void frmMsg::OKButton_Click() {
    tmrClose.Enabled(false);
    closed_ = true;
}

void frmMsg::Form_QueryUnload(int32_t& Cancel, int32_t UnloadMode) {
    // Other unload modes go through with closed_ unchanged, which is why ShowMsg also tests
    // Loaded().
    if (UnloadMode == ui::vbFormControlMenu) {
        closed_ = true;
        Cancel = 1;
    }
}

}  // namespace brisvel
