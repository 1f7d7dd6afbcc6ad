// PDBDatabasePalm: a database on the handheld during a HotSync as a PDBDatabase. There is no file
// and no copy: every record, block and database operation goes straight to the sync library's
// record adapter, so ids, categories and attributes are the handheld's own and every write
// reaches it at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "brisvel/PDBDatabase.h"
#include "brisvel/PDBSyncIndexLink.h"
#include "pdsync/PDDirect.h"

namespace brisvel {

class PDBDatabasePalm : public PDBDatabase {
  public:
    // Selects the database's own forms of the members that the PDBDatabase interface extends
    // with sync-index steps; the file system calls these.
    struct LeaveSyncIndex {};
    static constexpr LeaveSyncIndex kLeaveSyncIndex{};

    // The open mode and the fixed values of a create that the sync library is given.
    static constexpr int32_t kOpenMode = 208;
    // The input buffer size of a new database when none is configured.
    static constexpr int32_t kCreatedInputBufferSize = 128;

    // Takes a new sync context of the current sync library and its sync information, and the
    // configured input buffer size (PalmInputBufferSize in the [Brisvel] section of Brisvel.ini).
    // Raises when there is no sync library, or when that setting is not a whole number.
    PDBDatabasePalm();
    // Releases the library objects (and with the adapter the open database) without closing.
    ~PDBDatabasePalm() override = default;
    PDBDatabasePalm(const PDBDatabasePalm&) = delete;
    PDBDatabasePalm& operator=(const PDBDatabasePalm&) = delete;

    // ---- members of the program's own classes (the file system sets these)
    // The folder on the PC below which the database's sync index lives.
    const std::string& FilePath() const { return filePath_; }
    void FilePath(const std::string& value);
    void DatabaseFor(eDatabaseForType value) { databaseFor_ = value; }

    bool CreateDatabase(LeaveSyncIndex);
    void CloseDatabase(LeaveSyncIndex);
    void RemoveDatabase(LeaveSyncIndex);

    // The configured input buffer size; 0 or less when none is configured.
    int32_t ConfiguredInputBufferSize() const { return inputBufferSize_; }
    // Whether records or blocks were changed since the database was made or last removed.
    bool IsModified() const { return changed_; }
    bool IsOpen() const { return adapter_ != nullptr; }

    // ---- PDBDatabase
    // The handheld's databases have no path: "" always, and setting one does nothing.
    std::string PDBFilePath() const override { return {}; }
    void PDBFilePath(const std::string& /*value*/) override {}
    std::string PDBDatabaseName() const override { return databaseName_; }
    void PDBDatabaseName(const std::string& value) override;
    std::string CreatorId() const override { return creatorId_; }
    void CreatorId(const std::string& value) override { creatorId_ = value; }
    eDatabaseForType DatabaseFor() const override { return databaseFor_; }

    bool OpenDatabase() override;
    void CloseDatabase() override;
    void RemoveDatabase() override;
    bool CreateDatabase() override;

    void ReadAppInfoBlock(PDBByteStream& oByteStream) override;
    void WriteAppInfoBlock(PDBByteStream& oByteStream) override;
    void ReadSortInfoBlock(PDBByteStream& oByteStream) override;
    void WriteSortInfoBlock(PDBByteStream& oByteStream) override;

    int32_t IterationIndex() const override;
    void IterationIndex(int32_t value) override;
    bool BOF() const override;
    bool EOF_() const override;

    bool ReadNext(int32_t& Index, int32_t& UniqueId, int16_t& Category,
                  eRecordAttribute& Attributes, PDBByteStream& oByteStream) override;
    bool ReadNextByIndex(int32_t Index, int32_t& UniqueId, int16_t& Category,
                         eRecordAttribute& Attributes, PDBByteStream& aData) override;
    bool ReadNextById(int32_t& Index, int32_t UniqueId, int16_t& Category,
                      eRecordAttribute& Attributes, PDBByteStream& aData) override;
    bool ReadNextModified(int32_t& Index, int32_t& UniqueId, int16_t& Category,
                          eRecordAttribute& Attributes, PDBByteStream& aData) override;

    void Remove(int32_t UniqueId) override;
    void RemoveAll() override;
    void RemoveWithDeleteFlag() override;
    void ResetModifyFlags() override;
    int32_t RecordCount() const override;
    // On the handheld the category travels apart from the attribute byte: Category is the
    // record's category and Attributes its flags (0 to 255, else error 6). Index -1 adds a
    // record; UniqueId 0 with an Index above 0 overwrites record Index; any other UniqueId is
    // the record written (0: a new one). UniqueId comes back as the handheld's id.
    void Update(int32_t Index, int32_t& UniqueId, int16_t& Category, eRecordAttribute& Attributes,
                PDBByteStream& oByteStream) override;

    Date CreateDateTime() const override;
    Date ModifyDateTime() const override;
    std::shared_ptr<CSyncIndex> SyncIndex() override;
    // Why the last OpenDatabase failed, when the handheld has the database but it could not be
    // opened; empty after a success and when the handheld has no database of that name.
    std::string LastOpenError() const override { return lastOpenError_; }

  private:
    // The adapter of the open database; raises error 91 naming the database when it is closed.
    pdsync::PDRecordAdapter& Adapter() const;
    // The open database's information object; raises error 91 when the library gives none.
    std::shared_ptr<pdsync::PDDatabaseInfo> Info() const;
    pdsync::PDDatabaseQuery& Query();
    std::shared_ptr<PDBSyncIndexLink> Link();
    // Sets the adapter's input buffer size after an open or create: the configured size, else
    // the given one.
    void SetInputBufferSize(int32_t unconfigured);

    // In the order the objects are made and kept.
    std::shared_ptr<pdsync::PDSyncContext> context_;
    std::shared_ptr<pdsync::PDDatabaseQuery> query_;
    pdsync::PDRecordAdapterPtr adapter_;
    std::shared_ptr<pdsync::PDSyncInfo> info_;
    int32_t inputBufferSize_ = 0;
    std::shared_ptr<PDBSyncIndexLink> syncIndex_;
    std::string filePath_;
    std::string databaseName_;
    std::string creatorId_;
    eDatabaseForType databaseFor_ = dftPalmHotSync;
    bool changed_ = false;
    std::string lastOpenError_;
};

}  // namespace brisvel
