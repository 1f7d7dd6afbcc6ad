// Brisvel.MemoConduit: keeps the notes folder of the conduit (<PC
// folder>/notes/*.txt) and the memo database MemoDB in step, both ways.
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>

#include "MemoSync.h"
#include "NoteFolder.h"
#include "brisvel/AtomicFile.h"
#include "brisvel/CConduitInfo.h"
#include "brisvel/CDevice.h"
#include "brisvel/Error.h"
#include "brisvel/ISyncNotify.h"
#include "brisvel/Module.h"
#include "brisvel/PDBFileSystem.h"
#include "brisvel/oSyncInfo.h"

namespace memo {
namespace {

constexpr const char* kSource = "Brisvel.MemoConduit";
constexpr const char* kDatabase = "MemoDB";

// The folder this module was loaded from; its icon lies beside it.
std::string ModuleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return std::filesystem::absolute(info.dli_fname).parent_path().string();
}

// A memo database made before this conduit wrote the memo application's fields holds the
// category block alone, which readers of the memo layout refuse: the fields are added after it.
void CompleteAppInfo(brisvel::PDBDatabase& database) {
    brisvel::PDBByteStream block;
    database.ReadAppInfoBlock(block);
    std::vector<uint8_t> bytes = block.ByteArray();
    if (bytes.size() != static_cast<size_t>(kCategoryBlockSize)) return;
    bytes.resize(kAppInfoSize, 0);
    block.ByteArray(std::move(bytes));
    database.WriteAppInfoBlock(block);
}

brisvel::PDBDatabasePtr OpenMemoDatabase(brisvel::PDBFileSystem& files) {
    brisvel::PDBDatabasePtr database;
    if (files.OpenDatabase(kDatabase, database)) {
        CompleteAppInfo(*database);
        return database;
    }
    // Only a database that does not exist is made anew; one that exists but
    // cannot be read stops the run and stays as it is.
    if (database && !database->LastOpenError().empty())
        brisvel::Raise(brisvel::errApplication, kSource,
                       "Cannot read the database MemoDB: " + database->LastOpenError());
    if (!files.CreateDatabase(kDatabase, database) || !database)
        brisvel::Raise(brisvel::errApplication, kSource, "Cannot create the database MemoDB");
    brisvel::PDBByteStream block = AppInfoBlock();
    database->WriteAppInfoBlock(block);
    return database;
}

class MemoConduit : public brisvel::ISyncNotify {
  public:
    void BeginSynchronize(const std::shared_ptr<brisvel::oSyncInfo>& oSync) override {
        if (!oSync || !oSync->FileSystem() || !oSync->ConduitInfo() || !oSync->Device())
            brisvel::Raise(brisvel::errObjectNotSet, kSource, "The run has no file system");
        NoteFolder notes(oSync->ConduitInfo()->AppFolder() + "/notes");
        // The state lies beside the device's settings file, in the device's folder.
        std::string deviceStore = oSync->Device()->StoreFileName();
        const std::string deviceFolder = deviceStore.substr(0, deviceStore.rfind('/'));
        NoteState state(deviceFolder + "/MemoNotes.state");
        // What writes cut short by a crash left behind.
        brisvel::AtomicFile::RemoveLeftoversIn(notes.Folder());
        brisvel::AtomicFile::RemoveLeftoversIn(deviceFolder);
        brisvel::PDBDatabasePtr database = OpenMemoDatabase(*oSync->FileSystem());
        MemoSync sync(*oSync, *database, notes, state);
        bool finished = sync.Run();
        // Closing writes the database, then its sync index, also after a cancel:
        // what was done is kept, and the state says which notes are in step. Each
        // is written only when the one before it was; a run cut short between them
        // leaves records and notes that the next run pairs again by their text.
        database->CloseDatabase();
        state.Save();
        const SyncCounts& n = sync.Counts();
        std::string summary = "Added " + std::to_string(n.Added) + ", updated " +
                              std::to_string(n.Updated) + ", deleted " + std::to_string(n.Deleted);
        if (n.Conflicts > 0) summary += ", conflicts " + std::to_string(n.Conflicts);
        if (n.Skipped > 0) summary += ", skipped " + std::to_string(n.Skipped);
        oSync->UpdateLog(summary);
        // A cancelled run fails, so no sync time is recorded and the next run sees
        // every change that this one did not reach.
        if (!finished) brisvel::Raise(brisvel::errApplication, kSource, "Cancelled by the user");
        // What was done is kept, but a run that could not read every note did not
        // finish.
        if (n.Unreadable > 0)
            brisvel::Raise(brisvel::errApplication, kSource,
                           std::to_string(n.Unreadable) + " note(s) could not be read, the first " +
                               n.FirstUnreadable + "; the other notes are in step");
    }

    std::string GetConduitInfo(brisvel::eConduitType infoType) override {
        switch (infoType) {
            case brisvel::ctVersion:
                return "1.0";
            case brisvel::ctCreatorID:
                return "memo";
            case brisvel::ctAuthor:
                return "Brisvel";
            case brisvel::ctApplicationName:
                return "Memo Pad notes";
            case brisvel::ctAppPath:
                return "";
            case brisvel::ctIcon: {
                std::string folder = ModuleFolder();
                return folder.empty() ? "" : folder + "/memo.bmp";
            }
        }
        return "";
    }

    void ConfigureConduit() override {}
    void SynchronizeClose() override {}
};

}  // namespace
}  // namespace memo

BRISVEL_MODULE(BRISVEL_MODULE_CLASS("Brisvel.MemoConduit", memo::MemoConduit))
