// PDBFileSystemPC: finding or making database entries by exact name, and the file operations a
// conduit asks for by database name.
#include "pdb/PDBFileSystemPC.h"

#include "brisvel/Error.h"
#include "files/cFileIO.h"
#include "files/cFilePPC.h"
#include "platform/paths/Paths.h"

namespace brisvel {

std::shared_ptr<IPCFile> MakeDatabaseFile(eDatabaseForType databaseFor) {
    if (databaseFor == dftActiveSync) return std::make_shared<cFilePPC>();
    return std::make_shared<cFileIO>();
}

PDBFileSystemPC::~PDBFileSystemPC() {
    try {
        CloseAll();
    } catch (...) {
        // The run is over; a database that cannot be saved keeps its previous file.
    }
    // Drops this object's hold on each database before the connection is closed below; left to the
    // member destructors, entries_ would go only after this body had ended.
    for (DatabaseEntry& entry : entries_) entry.Database.reset();
    try {
        if (databaseFor_ == dftActiveSync && connectionClose_) connectionClose_();
    } catch (...) {
        // Closing a connection that is already lost has nothing left to report.
    }
}

// Each close has its own try, so one failing database does not keep the later ones from being
// closed. An empty `first` means no failure so far; the text stored always starts with "database
// ", so later failures cannot overwrite it or its number.
void CloseEveryDatabase(PDBFileSystem& files) {
    std::string first;
    int32_t number = 0;
    for (int32_t i = 1; i <= files.DatabaseCount(); ++i) {
        PDBDatabasePtr database = files.Database(i);
        try {
            if (database) database->CloseDatabase();
        } catch (const Error& e) {
            if (first.empty())
                first = "database " + database->PDBDatabaseName() + ": " + e.Description(),
                number = e.Number();
        } catch (const std::exception& e) {
            if (first.empty())
                first = "database " + database->PDBDatabaseName() + ": " + e.what(),
                number = errApplication;
        }
    }
    if (!first.empty()) Raise(number, "PDBFileSystem", first);
}

void PDBFileSystemPC::DatabaseFolder(const std::string& value) {
    databaseFolder_ = value;
    // Only an empty folder is filled in: setting "A" and then "B" here leaves the index folder at
    // "A".
    if (indexFolder_.empty()) indexFolder_ = value;
}

void PDBFileSystemPC::IndexFolder(const std::string& value) {
    indexFolder_ = value;
    if (databaseFolder_.empty()) databaseFolder_ = value;
}

// A new entry takes the folders, creator and target platform as they are now; later changes to
// these settings do not reach it. The push_back may move the entries, so a reference got from
// Entry must not be kept across a call that can add one.
int32_t PDBFileSystemPC::FindDatabase(const std::string& name) {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Name == name) return static_cast<int32_t>(i + 1);

    std::shared_ptr<IPCFile> file = MakeDatabaseFile(databaseFor_);
    file->FilePath(databaseFolder_);
    // The name never leaves the folder: it becomes one clean path component.
    file->FullFileName(platform::CleanPathComponent(name) + ".pdb");
    auto database = std::make_shared<PDBDatabasePC>(file);
    database->CreatorId(creatorId_);
    database->DatabaseFor(databaseFor_);
    database->PDBDatabaseName(name);
    database->IndexFolder(indexFolder_);
    entries_.push_back(DatabaseEntry{name, std::move(database)});
    return static_cast<int32_t>(entries_.size());
}

const std::string& PDBFileSystemPC::EntryName(int32_t iIndex) const {
    // An index out of range raises std::out_of_range here (0 wraps to a huge position), whereas
    // DatabasePC answers it with null.
    return entries_.at(static_cast<size_t>(iIndex - 1)).Name;
}

std::shared_ptr<PDBDatabasePC> PDBFileSystemPC::DatabasePC(int32_t iIndex) const {
    if (iIndex < 1 || iIndex > DatabaseCount()) return nullptr;
    return entries_[static_cast<size_t>(iIndex - 1)].Database;
}

bool PDBFileSystemPC::OpenDatabase(const std::string& FileName, PDBDatabasePtr& oDatabase) {
    const std::shared_ptr<PDBDatabasePC> database = Entry(FindDatabase(FileName)).Database;
    // Handed out before the open, so the caller has the object even on false and can ask it for
    // LastOpenError; CreateDatabase sets its output only on success.
    oDatabase = database;
    return database->OpenDatabase();
}

bool PDBFileSystemPC::CreateDatabase(const Variant& FileName, PDBDatabasePtr& oDatabase) {
    const std::shared_ptr<PDBDatabasePC> database = Entry(FindDatabase(FileName.ToText())).Database;
    if (!database->CreateDatabase(PDBDatabasePC::kLeaveSyncIndex)) return false;
    oDatabase = database;
    return true;
}

bool PDBFileSystemPC::MoveDatabase(const std::string& FromFileName, const std::string& ToFileName) {
    DatabaseEntry& entry = Entry(FindDatabase(FromFileName));
    if (!entry.Database->FileObject()->MoveFile(ToFileName)) return false;
    // From here on the new name finds this same entry, and the old name would get a fresh one.
    entry.Name = ToFileName;
    return true;
}

bool PDBFileSystemPC::DeleteDatabase(const std::string& FileName) {
    // The entry stays in the list, so positions already handed out remain valid.
    Entry(FindDatabase(FileName)).Database->FileObject()->DeleteFile();
    return true;
}

}  // namespace brisvel
