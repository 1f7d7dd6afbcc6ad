// PDBSyncIndexLink: what a PDB database asks of its sync index (CSyncIndex implements it). A
// database makes its sync index on first need: a CSyncIndex, or what an installed factory makes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "brisvel/Export.h"

namespace brisvel {

class CSyncIndex;

class BRISVEL_EXPORT PDBSyncIndexLink {
  public:
    virtual ~PDBSyncIndexLink() = default;

    // The database the index belongs to, and the folder under which its files live.
    virtual void DatabaseName(const std::string& value) = 0;
    virtual void IndexFolder(const std::string& value) = 0;
    // Writes the index file when the table changed.
    virtual void CloseIndex() = 0;
    // Deletes the index file and empties the table.
    virtual void Reset() = 0;
    // Held back, the index writes nothing: its database's save failed, and an index never
    // describes a state of its database that was not written. The next successful save of the
    // database lets it go again.
    virtual void HoldBack(bool /*held*/) {}
    // The index itself, as PDBDatabase::SyncIndex hands it to a conduit.
    virtual std::shared_ptr<CSyncIndex> SyncIndexObject() = 0;
};

using PDBSyncIndexFactory = std::function<std::shared_ptr<PDBSyncIndexLink>()>;

// Installs the maker of sync indexes for every database of the process (an empty function
// restores the default, which makes a CSyncIndex).
BRISVEL_EXPORT void InstallSyncIndexFactory(PDBSyncIndexFactory factory);
// A new sync index from the installed factory, else a new CSyncIndex.
BRISVEL_EXPORT std::shared_ptr<PDBSyncIndexLink> MakeSyncIndex();

}  // namespace brisvel
