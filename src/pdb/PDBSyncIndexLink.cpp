// The process-wide maker of sync indexes that databases call on first need.
#include "brisvel/PDBSyncIndexLink.h"

#include "brisvel/CSyncIndex.h"

namespace brisvel {

namespace {

PDBSyncIndexFactory& Factory() {
    static PDBSyncIndexFactory factory;
    return factory;
}

}  // namespace

void InstallSyncIndexFactory(PDBSyncIndexFactory factory) {
    Factory() = std::move(factory);
}

std::shared_ptr<PDBSyncIndexLink> MakeSyncIndex() {
    const PDBSyncIndexFactory& factory = Factory();
    return factory ? factory() : std::make_shared<CSyncIndex>();
}

}  // namespace brisvel
