// The conduit manager of the sync library: which conduit HotSync runs for a creator id. It
// converts creator texts to numbers, reads, adds and removes registrations, and lists them for
// the HotSync manager. Every operation but Conduits raises kErrNotInstalled when HotSync is not
// installed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdsync/HotSyncRegistry.h"
#include "pdsync/PDConduitInfo.h"

namespace brisvel::pdsync {

class PDConduitManager {
  public:
    explicit PDConduitManager(HotSyncRegistry registry = HotSyncRegistry())
        : registry_(std::move(registry)) {}

    // The creator id's number; 0 when the text is not four characters of 0x20 to 0x7E.
    int32_t GetCreatorIDFromString(const std::string& creator) const;
    // The registration for the number; raises kErrNoSuchConduit when there is none.
    std::shared_ptr<PDConduitInfo> GetConduitInfo(int32_t creator) const;
    // Removes the registration; raises kErrNoSuchConduit when there is none.
    void UnregisterConduit(int32_t creator) const;
    // Adds (or replaces) the registration of info's creator id; raises for creator 0.
    void RegisterConduit(const PDConduitInfo& info) const;
    // Every registration, lowest priority value first, then by creator id. The HotSync manager
    // reads them so; unlike the calls above this one works whether HotSync is installed or not.
    std::vector<PDConduitInfo> Conduits() const;

  private:
    HotSyncRegistry registry_;
};

// The HotSync notification: tells the HotSync manager that the registrations changed. The
// manager reads them afresh at every HotSync; the call counts the changes ("Changes").
class PDHotSyncNotify {
  public:
    explicit PDHotSyncNotify(HotSyncRegistry registry = HotSyncRegistry())
        : registry_(std::move(registry)) {}
    void Notify() const;

  private:
    HotSyncRegistry registry_;
};

}  // namespace brisvel::pdsync
