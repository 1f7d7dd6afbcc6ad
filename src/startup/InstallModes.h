// The install and uninstall modes of the program: for every conduit of Brisvel.ini whose AppId
// is the one given (every conduit when none is given), the registrations with HotSync and
// ActiveSync, as far as each is installed, and with install the conduit's Palm and Pocket PC
// packages. What is done goes to standard output, what failed to standard error.
#pragma once

#include <string>

#include "startup/Main.h"

namespace brisvel::modMain {

// mainFailed when no conduit has the AppId, when neither HotSync nor ActiveSync is installed,
// or when a registration or a package install failed; the others are done still.
MainResult InstallMode(const std::string& appId);
MainResult UninstallMode(const std::string& appId);

}  // namespace brisvel::modMain
