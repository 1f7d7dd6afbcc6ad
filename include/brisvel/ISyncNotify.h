// ISyncNotify: the conduit contract. Every conduit implements it; the host creates the conduit by
// its class name and calls these members.
#pragma once

#include <memory>
#include <string>

#include "brisvel/Enums.h"
#include "brisvel/Export.h"
#include "brisvel/Variant.h"

namespace brisvel {

class oSyncInfo;

class BRISVEL_EXPORT ISyncNotify : public Object {
  public:
    ~ISyncNotify() override;

    // Called once per run: the conduit performs its whole synchronisation inside this call,
    // through oSync, and returns when done. An error it raises ends the run as failed. The conduit
    // may keep a copy of oSync for the run; it cannot replace the host's.
    virtual void BeginSynchronize(const std::shared_ptr<oSyncInfo>& oSync) = 0;
    // The text the conduit gives for each kind of information about itself; an error raised here
    // leaves that text empty.
    virtual std::string GetConduitInfo(eConduitType infoType) = 0;
    // Shows the conduit's own configuration, when the user asks the setup window for it.
    virtual void ConfigureConduit() = 0;
    // Called after BeginSynchronize returned without an error, just before the host lets go of
    // the conduit.
    virtual void SynchronizeClose() = 0;
};

}  // namespace brisvel
