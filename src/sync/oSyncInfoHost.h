// The host's side of oSyncInfo: creating one and setting what a conduit may only read.
#pragma once

#include <memory>

#include "brisvel/oSyncInfo.h"

namespace brisvel {

class oSyncInfoHost {
  public:
    static std::shared_ptr<oSyncInfo> Create();
    static void FileSystem(oSyncInfo& info, std::shared_ptr<PDBFileSystem> value);
    static void ConduitInfo(oSyncInfo& info, std::shared_ptr<CConduitInfo> value);
    static void Device(oSyncInfo& info, std::shared_ptr<CDevice> value);
    // Sets the cancel flag; the status window's Cancel button is enabled while the flag is false
    // and disabled once it is true.
    static void CancelSync(oSyncInfo& info, bool value);
};

}  // namespace brisvel
