// PDBFileSystemPC: the PDB files of one folder as a PDBFileSystem. Every database touched through
// it gets an entry (in order of first use) that lives until the file system goes, which closes
// and so saves every database.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brisvel/IPCFile.h"
#include "brisvel/PDBFileSystem.h"
#include "pdb/PDBDatabasePC.h"

namespace brisvel {

// The file object of a database file for a target platform: the one place where its class is
// chosen. Databases of an ActiveSync run (type 5) are device files, every other type local files.
std::shared_ptr<IPCFile> MakeDatabaseFile(eDatabaseForType databaseFor);

// Closes (and so saves) every database of any file system, each with its sync index; all are
// tried, then the first failure is raised with the database's name ("database X: ...").
void CloseEveryDatabase(PDBFileSystem& files);

class PDBFileSystemPC : public PDBFileSystem {
  public:
    PDBFileSystemPC() = default;
    ~PDBFileSystemPC() override;
    PDBFileSystemPC(const PDBFileSystemPC&) = delete;
    PDBFileSystemPC& operator=(const PDBFileSystemPC&) = delete;

    // ---- settings of the program's own classes
    eDatabaseForType DatabaseFor() const { return databaseFor_; }
    void DatabaseFor(eDatabaseForType value) { databaseFor_ = value; }
    const std::string& DatabaseFolder() const { return databaseFolder_; }
    // Also sets IndexFolder while that is empty.
    void DatabaseFolder(const std::string& value);
    const std::string& IndexFolder() const { return indexFolder_; }
    // Also sets DatabaseFolder while that is empty.
    void IndexFolder(const std::string& value);
    const std::string& CreatorId() const { return creatorId_; }
    void CreatorId(const std::string& value) { creatorId_ = value; }
    // What the teardown does last, once every database is closed, when DatabaseFor is 5: the
    // close of the device connection, which the sync run that opened it hands over here.
    void ConnectionClose(std::function<void()> close) { connectionClose_ = std::move(close); }

    // The position (from 1) of the entry named exactly `name`, made when there is none.
    int32_t FindDatabase(const std::string& name);
    // The name of an entry (1 to DatabaseCount).
    const std::string& EntryName(int32_t iIndex) const;
    std::shared_ptr<PDBDatabasePC> DatabasePC(int32_t iIndex) const;
    // CloseEveryDatabase of this file system; the destructor does the same and reports nothing.
    void CloseAll() { CloseEveryDatabase(*this); }

    // ---- PDBFileSystem
    bool OpenDatabase(const std::string& FileName, PDBDatabasePtr& oDatabase) override;
    bool CreateDatabase(const Variant& FileName, PDBDatabasePtr& oDatabase) override;
    bool MoveDatabase(const std::string& FromFileName, const std::string& ToFileName) override;
    bool DeleteDatabase(const std::string& FileName) override;
    int32_t DatabaseCount() const override { return static_cast<int32_t>(entries_.size()); }
    PDBDatabasePtr Database(int32_t iIndex) const override { return DatabasePC(iIndex); }

  private:
    struct DatabaseEntry {
        std::string Name;
        std::shared_ptr<PDBDatabasePC> Database;
    };
    DatabaseEntry& Entry(int32_t iIndex) { return entries_[static_cast<size_t>(iIndex - 1)]; }

    eDatabaseForType databaseFor_ = dftWindows;
    std::string databaseFolder_;
    std::string indexFolder_;
    std::string creatorId_;
    std::vector<DatabaseEntry> entries_;
    std::function<void()> connectionClose_;
};

}  // namespace brisvel
