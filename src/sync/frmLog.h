// frmLog: the log window, a list of the run's log lines shown while the conduit asks for it.
#pragma once

#include "common/ProgramExport.h"
#include "platform/ui/Form.h"

namespace brisvel {

class BRISVEL_PROGRAM_EXPORT frmLog : public ui::Form {
  public:
    frmLog();
    ~frmLog() override;

    ui::ListBox lstLog;
};

}  // namespace brisvel
