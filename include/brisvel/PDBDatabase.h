// PDBDatabase: the database a conduit works on, whatever the transport underneath (PDB files in a
// folder, a Palm during a HotSync). Records are numbered from 1; their bytes travel in byte
// streams. Implementations keep this member order and these argument lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "brisvel/Date.h"
#include "brisvel/Enums.h"
#include "brisvel/Export.h"
#include "brisvel/PDBByteStream.h"
#include "brisvel/Variant.h"

namespace brisvel {

class CSyncIndex;

class BRISVEL_EXPORT PDBDatabase : public Object {
  public:
    ~PDBDatabase() override = default;

    // Location of the database's file.
    virtual std::string PDBFilePath() const = 0;
    virtual void PDBFilePath(const std::string& value) = 0;
    // Database name, at most 32 characters in the file.
    virtual std::string PDBDatabaseName() const = 0;
    virtual void PDBDatabaseName(const std::string& value) = 0;
    // Four-character creator id.
    virtual std::string CreatorId() const = 0;
    virtual void CreatorId(const std::string& value) = 0;
    // The platform the database is meant for; it decides how unique ids are written.
    virtual eDatabaseForType DatabaseFor() const = 0;

    // Opens the existing database; false when it is missing or cannot be read.
    virtual bool OpenDatabase() = 0;
    // Saves the changes and closes.
    virtual void CloseDatabase() = 0;
    // Deletes the database.
    virtual void RemoveDatabase() = 0;
    // Makes a new, empty database (written when it is closed).
    virtual bool CreateDatabase() = 0;

    virtual void ReadAppInfoBlock(PDBByteStream& oByteStream) = 0;
    virtual void WriteAppInfoBlock(PDBByteStream& oByteStream) = 0;
    virtual void ReadSortInfoBlock(PDBByteStream& oByteStream) = 0;
    virtual void WriteSortInfoBlock(PDBByteStream& oByteStream) = 0;

    // The iteration position: the number of the record read last (0 before the first).
    virtual int32_t IterationIndex() const = 0;
    virtual void IterationIndex(int32_t value) = 0;
    virtual bool BOF() const = 0;
    virtual bool EOF_() const = 0;

    // Reads the record at the position and moves on; false after the last record.
    virtual bool ReadNext(int32_t& Index, int32_t& UniqueId, int16_t& Category,
                          eRecordAttribute& Attributes, PDBByteStream& oByteStream) = 0;
    // Reads record Index and moves on.
    virtual bool ReadNextByIndex(int32_t Index, int32_t& UniqueId, int16_t& Category,
                                 eRecordAttribute& Attributes, PDBByteStream& aData) = 0;
    // Reads the record with that unique id.
    virtual bool ReadNextById(int32_t& Index, int32_t UniqueId, int16_t& Category,
                              eRecordAttribute& Attributes, PDBByteStream& aData) = 0;
    // Reads the next record marked dirty or deleted.
    virtual bool ReadNextModified(int32_t& Index, int32_t& UniqueId, int16_t& Category,
                                  eRecordAttribute& Attributes, PDBByteStream& aData) = 0;

    // Removes the record for good.
    virtual void Remove(int32_t UniqueId) = 0;
    // Removes every record.
    virtual void RemoveAll() = 0;
    // Removes every record marked deleted.
    virtual void RemoveWithDeleteFlag() = 0;
    // Returns every dirty record to normal.
    virtual void ResetModifyFlags() = 0;
    virtual int32_t RecordCount() const = 0;
    // Stores a record: Index -1 (or past the last) appends; UniqueId 0 asks for a new id, which
    // comes back in UniqueId. The record's category is the low four bits of Attributes (the
    // Category argument is not used for it); its flags are the high bits (eDirty, eDelete, ...).
    virtual void Update(int32_t Index, int32_t& UniqueId, int16_t& Category,
                        eRecordAttribute& Attributes, PDBByteStream& oByteStream) = 0;

    // When the database was created and last changed.
    virtual Date CreateDateTime() const = 0;
    virtual Date ModifyDateTime() const = 0;
    // The database's sync index: the conduit's own keys mapped to unique ids.
    virtual std::shared_ptr<CSyncIndex> SyncIndex() = 0;
    // Why the last OpenDatabase returned false: empty when the database does not exist (or the
    // transport cannot tell), else a text naming the file and the reason it could not be read.
    // A conduit creates a new database only when this is empty.
    virtual std::string LastOpenError() const { return {}; }
};

using PDBDatabasePtr = std::shared_ptr<PDBDatabase>;

}  // namespace brisvel
