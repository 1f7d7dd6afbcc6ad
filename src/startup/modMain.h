// The process-wide objects of the program, reached by every subsystem without passing them around.
#pragma once

#include <memory>

#include "common/ProgramExport.h"
#include "startup/cCommandLine.h"

namespace brisvel {
class frmStatus;
class CLog;
class cConduitList;
}  // namespace brisvel

namespace brisvel::modMain {

// The one command-line parser of the process, created on first use and kept until the process
// ends.
cCommandLine& gCommandLine();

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

}  // namespace brisvel::modMain
