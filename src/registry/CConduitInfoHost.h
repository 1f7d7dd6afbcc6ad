// CConduitInfoHost: the program's view of a run's application information, with the setters a
// conduit does not reach.
#pragma once

#include "brisvel/CConduitInfo.h"

namespace brisvel {

class CConduitInfoHost final : public CConduitInfo {
  public:
    using CConduitInfo::AppFolder;
    using CConduitInfo::AppId;
    using CConduitInfo::SyncDateTime;
};

}  // namespace brisvel
