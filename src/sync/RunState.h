// The process-wide objects of the sync run, one instance for the program and every conduit module
// it loads: the status window of the run in progress, the conduit list and the log.
#pragma once

#include <memory>

#include "common/ProgramExport.h"

namespace brisvel {

class frmStatus;
class CLog;
class cConduitList;

// The status window of the sync run in progress; set by whoever starts a run and set to nothing
// by it afterwards. Empty outside a run.
BRISVEL_PROGRAM_EXPORT std::shared_ptr<frmStatus>& gStatusForm();

// The conduit list of the process: made (loading Brisvel.ini) by Main and by the HotSync entry,
// set to nothing when a run ends.
std::shared_ptr<cConduitList>& gConduitList();

// The log of the sync run, created on first use.
CLog& gLog();
// Sets gLog to nothing: its file closes and its window unloads. The next use creates a new one.
void ReleaseLog();
// Whether gLog currently holds a log (without creating one).
bool HasLog();

}  // namespace brisvel
