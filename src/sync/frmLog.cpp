// The log window's design.
#include "sync/frmLog.h"

namespace brisvel {

frmLog::frmLog()
    : ui::Form("frmLog", "Applicaiton Log", 7200, 3600),
      lstLog(*this, "lstLog", {0, 0, 7200, 3600}) {}

frmLog::~frmLog() {
    ReleaseView();
}

}  // namespace brisvel
