// PDBFileSystemPalm: finding or making database entries by exact name, and the database
// operations a conduit asks for by name.
#include "sync/PDBFileSystemPalm.h"

namespace brisvel {

PDBFileSystemPalm::~PDBFileSystemPalm() {
    for (DatabaseEntry& entry : entries_) {
        try {
            if (entry.Database) entry.Database->CloseDatabase(PDBDatabasePalm::kLeaveSyncIndex);
        } catch (...) {
            // The run is over; the database is closed on the handheld when its adapter goes.
        }
        entry.Database.reset();
    }
}

int32_t PDBFileSystemPalm::FindDatabase(const std::string& name) {
    for (int32_t i = 1; i <= entries_.Count(); ++i)
        if (entries_.Item(i).Name == name) return i;
    auto database = std::make_shared<PDBDatabasePalm>();
    database->CreatorId(creatorId_);
    database->DatabaseFor(databaseFor_);
    database->FilePath(folder_);
    database->PDBDatabaseName(name);
    return entries_.Add(DatabaseEntry{name, std::move(database)});
}

std::shared_ptr<PDBDatabasePalm> PDBFileSystemPalm::DatabasePalm(int32_t iIndex) const {
    if (iIndex < 1 || iIndex > entries_.Count()) return nullptr;
    return entries_.Item(iIndex).Database;
}

// oDatabase is set even when the database does not open.
bool PDBFileSystemPalm::OpenDatabase(const std::string& FileName, PDBDatabasePtr& oDatabase) {
    const std::shared_ptr<PDBDatabasePalm> database = DatabasePalm(FindDatabase(FileName));
    oDatabase = database;
    return database->OpenDatabase();
}

// A create the handheld refuses raises; oDatabase is then left as it was.
bool PDBFileSystemPalm::CreateDatabase(const Variant& FileName, PDBDatabasePtr& oDatabase) {
    const std::shared_ptr<PDBDatabasePalm> database = DatabasePalm(FindDatabase(FileName.ToText()));
    if (!database->CreateDatabase(PDBDatabasePalm::kLeaveSyncIndex)) return false;
    oDatabase = database;
    return true;
}

bool PDBFileSystemPalm::MoveDatabase(const std::string& /*FromFileName*/,
                                     const std::string& /*ToFileName*/) {
    return false;
}

bool PDBFileSystemPalm::DeleteDatabase(const std::string& FileName) {
    DatabasePalm(FindDatabase(FileName))->RemoveDatabase(PDBDatabasePalm::kLeaveSyncIndex);
    return true;
}

}  // namespace brisvel
