// The program's command line.
#include "startup/modMain.h"

namespace brisvel::modMain {

cCommandLine& gCommandLine() {
    static cCommandLine commandLine;
    return commandLine;
}

}  // namespace brisvel::modMain
