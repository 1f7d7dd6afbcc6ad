// The process-wide maker of sync indexes that databases call on first need.
#include "brisvel/PDBSyncIndexLink.h"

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
    return factory ? factory() : nullptr;
}

}  // namespace brisvel
