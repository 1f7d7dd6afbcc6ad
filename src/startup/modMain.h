// The process-wide objects of the program, reached by every subsystem without passing them around.
#pragma once

#include "startup/cCommandLine.h"

namespace brisvel::modMain {

// The one command-line parser of the process, created on first use and kept until the process
// ends.
cCommandLine& gCommandLine();

}  // namespace brisvel::modMain
