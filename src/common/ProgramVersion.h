// The program's version information: its title, what it is, its legal notices and its version
// numbers (the project's version, which the build configuration passes in).
#pragma once

#include <cstdint>
#include <string>

#include "common/ProgramExport.h"

namespace brisvel {

struct ProgramVersionInfo {
    std::string Title;
    std::string FileDescription;
    std::string LegalCopyright;
    std::string LegalTrademarks;
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Revision = 0;
};

BRISVEL_PROGRAM_EXPORT const ProgramVersionInfo& ProgramVersion();

}  // namespace brisvel
