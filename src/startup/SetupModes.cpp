// The install, uninstall and setup modes over the setup window.
#include "startup/SetupModes.h"

#include <iostream>

#include "activesync/cActiveSync.h"
#include "hotsync/cHotSync.h"
#include "registry/cConduitList.h"
#include "setup/frmAbout.h"
#include "setup/frmSetup.h"
#include "sync/RunState.h"

namespace brisvel::modMain {
namespace {

// Length of one wait in SetupMode's loop, which looks at the windows again after each wait.
constexpr int32_t kWaitSliceMs = 200;

// A text for the terminal: line ends as LF.
std::string TerminalText(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// What would make the mode do nothing, said on standard error; false then.
bool SomethingToDo(const cConduitList& list, const std::string& appId) {
    // Stays empty as long as nothing stands in the way, so it serves as both message and result.
    // The tests below run from the most basic cause on: a load error is named before a missing
    // conduit, which it could itself have caused.
    std::string why;
    bool found = false;
    for (int16_t i = 1; i <= list.Count(); ++i)
        found = found || appId.empty() || list.AppId(i) == appId;
    if (!list.LoadError().empty()) {
        why = list.LoadError();
    } else if (!found) {
        why = (appId.empty()
                   ? "no conduit is"
                   : "no conduit with the AppId \"" + appId + "\" (letter case counts) is") +
              std::string(" registered in ") + list.FileName();
    } else if (!cHotSync().IsInstalled() && !cActiveSync().IsInstalled()) {
        why = "neither HotSync nor ActiveSync is installed on this PC; nothing was done";
    }
    if (!why.empty()) std::cerr << "brisvel: " << why << "\n";
    return why.empty();
}

}  // namespace

MainResult InstallMode(const std::string& appId, bool install) {
    // Checked before the form is made, so a mode with nothing to act on loads no window.
    if (!SomethingToDo(*gConduitList(), appId)) return mainFailed;
    frmSetup form;
    form.Load();
    // Registration comes before the packages, and a failure in the first does not skip the second:
    // failures are collected in the form and judged together at the end.
    if (install) {
        form.InstallConduit(appId);
        form.InstallApplication(appId);
    } else {
        form.UninstallConduit(appId);
    }
    for (const std::string& done : form.SilentDone()) std::cout << TerminalText(done) << "\n";
    for (const std::string& failure : form.SilentFailures())
        std::cerr << "brisvel: " << TerminalText(failure) << "\n";
    form.Unload();
    // The form is unloaded but still in scope, so its failures can still be read; a single one
    // makes the mode fail.
    return form.SilentFailures().empty() ? mainSucceeded : mainFailed;
}

MainResult SetupMode(bool interactive) {
    frmSetup form;
    if (!interactive) {
        form.Load();
        // Counting starts at 1, so row 0 is left out: with Rows() at 4, rows 1 to 3 are printed,
        // each as four columns with tabs between them.
        for (int32_t row = 1; row < form.grdConduit.Rows(); ++row) {
            for (int32_t col = 1; col <= 4; ++col)
                std::cout << (col > 1 ? "\t" : "") << form.grdConduit.TextMatrix(row, col);
            std::cout << "\n";
        }
        std::cerr << "brisvel: no display: the setup window needs one; the conduits are listed "
                     "above\n";
        form.Unload();
        return mainSucceeded;
    }
    form.Show(false);
    // Both windows count. Closing the setup window while the About window is visible keeps the
    // loop going, and the form that owns it alive, until that one is closed too. About() may be
    // null, so it is tested first.
    while (form.Loaded() || (form.About() && form.About()->Visible()))
        ui::Ui().WaitEvents(kWaitSliceMs);
    return mainSucceeded;
}

}  // namespace brisvel::modMain
