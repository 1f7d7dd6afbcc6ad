// PDBFileSystem: where a conduit opens, creates, moves and deletes its databases during a sync
// run. Implementations keep this member order and these argument lists.
#pragma once

#include <cstdint>
#include <string>

#include "brisvel/Export.h"
#include "brisvel/PDBDatabase.h"
#include "brisvel/Variant.h"

namespace brisvel {

class BRISVEL_EXPORT PDBFileSystem : public Object {
  public:
    ~PDBFileSystem() override = default;

    // Sets oDatabase to the database named FileName and opens it; true when it opened.
    virtual bool OpenDatabase(const std::string& FileName, PDBDatabasePtr& oDatabase) = 0;
    // Makes an empty database named FileName (any value, used as text); on success sets
    // oDatabase and returns true. Its creator is the conduit's creator id (GetConduitInfo
    // ctCreatorID), which CreatorId changes before it is saved, and its type "DATA".
    virtual bool CreateDatabase(const Variant& FileName, PDBDatabasePtr& oDatabase) = 0;
    // Moves the file of database FromFileName: on PC files ToFileName is the destination folder,
    // on a Pocket PC the new full file name on the device.
    virtual bool MoveDatabase(const std::string& FromFileName, const std::string& ToFileName) = 0;
    // Deletes the file of database FileName.
    virtual bool DeleteDatabase(const std::string& FileName) = 0;
    // Number of databases touched through this file system.
    virtual int32_t DatabaseCount() const = 0;
    // The database at position iIndex (from 1), or no object.
    virtual PDBDatabasePtr Database(int32_t iIndex) const = 0;
};

using PDBFileSystemPtr = std::shared_ptr<PDBFileSystem>;

}  // namespace brisvel
