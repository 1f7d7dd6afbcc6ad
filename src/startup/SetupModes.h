// The modes the setup window serves: the install and uninstall modes, which run its public
// operations silently and say on the terminal what was done and what failed, and the setup mode,
// which shows it until the user closes it (or, with no display, lists the conduits).
#pragma once

#include <string>

#include "startup/Main.h"

namespace brisvel::modMain {

// mainFailed when Brisvel.ini could not be read, when no conduit has the AppId (letter case
// counts; "" stands for every conduit), when neither HotSync nor ActiveSync is installed, or when
// a command failed; the others are done still.
MainResult InstallMode(const std::string& appId, bool install);
MainResult SetupMode(bool interactive);

}  // namespace brisvel::modMain
