// PDBFileSystemPalm: the handheld's databases during a HotSync as a PDBFileSystem. Every database
// a conduit touches gets an entry (numbered from 1, in order of first use) that lives until the
// file system goes; its teardown closes every database it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "brisvel/OneBasedList.h"
#include "brisvel/PDBFileSystem.h"
#include "sync/PDBDatabasePalm.h"

namespace brisvel {

class PDBFileSystemPalm : public PDBFileSystem {
  public:
    PDBFileSystemPalm() = default;
    // Closes every database (errors passed over) and releases them.
    ~PDBFileSystemPalm() override;
    PDBFileSystemPalm(const PDBFileSystemPalm&) = delete;
    PDBFileSystemPalm& operator=(const PDBFileSystemPalm&) = delete;

    // ---- settings the sync driver gives before the conduit runs
    eDatabaseForType DatabaseFor() const { return databaseFor_; }
    void DatabaseFor(eDatabaseForType value) { databaseFor_ = value; }
    const std::string& CreatorId() const { return creatorId_; }
    void CreatorId(const std::string& value) { creatorId_ = value; }
    // The PC folder of the run: where the databases' sync indexes live.
    const std::string& Folder() const { return folder_; }
    void Folder(const std::string& value) { folder_ = value; }

    // The number (from 1) of the entry named exactly `name`, made when there is none. Making a
    // database raises when there is no sync library or its settings are wrong.
    int32_t FindDatabase(const std::string& name);
    const std::string& EntryName(int32_t iIndex) const { return entries_.Item(iIndex).Name; }
    std::shared_ptr<PDBDatabasePalm> DatabasePalm(int32_t iIndex) const;

    // ---- PDBFileSystem
    bool OpenDatabase(const std::string& FileName, PDBDatabasePtr& oDatabase) override;
    bool CreateDatabase(const Variant& FileName, PDBDatabasePtr& oDatabase) override;
    // The handheld's databases are not moved: false always.
    bool MoveDatabase(const std::string& FromFileName, const std::string& ToFileName) override;
    bool DeleteDatabase(const std::string& FileName) override;
    int32_t DatabaseCount() const override { return entries_.Count(); }
    PDBDatabasePtr Database(int32_t iIndex) const override { return DatabasePalm(iIndex); }

  private:
    struct DatabaseEntry {
        std::string Name;
        std::shared_ptr<PDBDatabasePalm> Database;
    };

    eDatabaseForType databaseFor_ = dftPalmHotSync;
    std::string creatorId_;
    std::string folder_;
    OneBasedList<DatabaseEntry> entries_;
};

}  // namespace brisvel
