// The program's own process-wide object: the command line it was started with. The sync run's
// objects (gStatusForm, gConduitList, gLog) are in sync/RunState.h.
#pragma once

#include "startup/cCommandLine.h"

namespace brisvel::modMain {

// The one command-line parser of the process, created on first use and kept until the process
// ends.
cCommandLine& gCommandLine();

}  // namespace brisvel::modMain
