// The program's version information; the numbers come from the project's version.
#include "common/ProgramVersion.h"

#ifndef BRISVEL_VERSION_MAJOR
#error "the build passes BRISVEL_VERSION_MAJOR, _MINOR and _PATCH (src/common/CMakeLists.txt)"
#endif

namespace brisvel {

const ProgramVersionInfo& ProgramVersion() {
    static const ProgramVersionInfo info{
        "Brisvel",
        "Conduit Manager",
        "Copyright (C) 2026 The Brisvel developers. All rights reserved.",
        "All other product names are trademarks of their respective owners.",
        BRISVEL_VERSION_MAJOR,
        BRISVEL_VERSION_MINOR,
        BRISVEL_VERSION_PATCH,
    };
    return info;
}

}  // namespace brisvel
