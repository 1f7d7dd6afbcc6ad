// frmLog: the log window, a list of the run's log lines shown while the conduit asks for it.
#pragma once

#include "platform/ui/Form.h"

namespace brisvel {

class frmLog : public ui::Form {
  public:
    frmLog();
    ~frmLog() override;

    ui::ListBox lstLog;
};

}  // namespace brisvel
