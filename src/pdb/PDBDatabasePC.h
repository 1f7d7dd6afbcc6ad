// PDBDatabasePC: a PDB file in a folder as a PDBDatabase. It keeps the header and a table of record
// slots in memory, reads a record's bytes from the file only when the record is read, keeps every
// change in memory and writes the whole file anew when the database is closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "brisvel/IPCFile.h"
#include "brisvel/PDBDatabase.h"
#include "brisvel/PDBSyncIndexLink.h"
#include "pdb/HeldRecords.h"
#include "pdb/PDBFormat.h"

namespace brisvel {

// One record of the table. Slot 0 never holds one. The bytes of a record held in memory are kept
// apart (PDBDatabasePC::held_), so that the table of a database just opened is one plain array.
struct RecordSlot {
    uint32_t offset = 0;  // position of the data in the file; 0 when the data are held in memory
    int32_t attributes = 0;
    int32_t uniqueId = 0;
    int32_t size = 0;      // a record of 0 bytes is a record like any other
    bool emptied = false;  // emptied by Remove (or RemoveWithDeleteFlag): left out of the save
};

class PDBDatabasePC : public PDBDatabase {
  public:
    // Selects the database's own forms of the members that the PDBDatabase interface extends
    // with sync-index steps; the file system and the sync index call these.
    struct LeaveSyncIndex {};
    static constexpr LeaveSyncIndex kLeaveSyncIndex{};

    PDBDatabasePC() = default;
    explicit PDBDatabasePC(std::shared_ptr<IPCFile> file) : file_(std::move(file)) {}
    ~PDBDatabasePC() override;
    PDBDatabasePC(const PDBDatabasePC&) = delete;
    PDBDatabasePC& operator=(const PDBDatabasePC&) = delete;

    // ---- members of the program's own classes
    const std::shared_ptr<IPCFile>& FileObject() const { return file_; }
    void FileObject(std::shared_ptr<IPCFile> file) { file_ = std::move(file); }
    const std::string& IndexFolder() const { return indexFolder_; }
    void IndexFolder(const std::string& value);
    std::string DatabaseType() const { return header_.type; }
    void DatabaseType(const std::string& value) { header_.type = value; }
    void DatabaseFor(eDatabaseForType value) { databaseFor_ = value; }

    bool CreateDatabase(LeaveSyncIndex);
    void CloseDatabase(LeaveSyncIndex);
    void RemoveDatabase(LeaveSyncIndex);
    void RemoveAll(LeaveSyncIndex);

    // The header as read or last saved, and the record slots (1 to SlotCount).
    const pdbformat::Header& Header() const { return header_; }
    int32_t SlotCount() const { return slotCount_; }
    const RecordSlot& Slot(int32_t index) const { return slots_.at(static_cast<size_t>(index)); }
    pdbformat::Extent AppInfoExtent() const { return {appInfoOffset_, appInfoSize_}; }
    pdbformat::Extent SortInfoExtent() const { return {sortInfoOffset_, sortInfoSize_}; }
    bool IsModified() const { return modified_; }
    // Makes room for `records` more records of `bytes` in all (up to what a file holds), so
    // that adding them grows nothing.
    void ReserveRecords(int32_t records, size_t bytes);
    // The size of the file the last open read (0 when none was read).
    int64_t OpenFileSize() const { return fileSize_; }
    bool IsNew() const { return new_; }

    // ---- PDBDatabase
    std::string PDBFilePath() const override;
    void PDBFilePath(const std::string& value) override;
    // The file is named after the whole name; the header holds what fits of it (31 characters
    // in the code page), and opening the file under the whole name keeps it.
    std::string PDBDatabaseName() const override { return databaseName_; }
    void PDBDatabaseName(const std::string& value) override;
    std::string CreatorId() const override { return header_.creator; }
    void CreatorId(const std::string& value) override { header_.creator = value; }
    eDatabaseForType DatabaseFor() const override { return databaseFor_; }

    bool OpenDatabase() override;
    void CloseDatabase() override;
    void RemoveDatabase() override;
    bool CreateDatabase() override;

    void ReadAppInfoBlock(PDBByteStream& oByteStream) override;
    void WriteAppInfoBlock(PDBByteStream& oByteStream) override;
    void ReadSortInfoBlock(PDBByteStream& oByteStream) override;
    void WriteSortInfoBlock(PDBByteStream& oByteStream) override;

    int32_t IterationIndex() const override { return cursor_ - 1; }
    void IterationIndex(int32_t value) override { cursor_ = value + 1; }
    bool BOF() const override { return cursor_ < 1; }
    bool EOF_() const override { return cursor_ > slotCount_; }

    bool ReadNext(int32_t& Index, int32_t& UniqueId, int16_t& Category,
                  eRecordAttribute& Attributes, PDBByteStream& oByteStream) override;
    bool ReadNextByIndex(int32_t Index, int32_t& UniqueId, int16_t& Category,
                         eRecordAttribute& Attributes, PDBByteStream& aData) override;
    // ReadNextByIndex without the copy: the record's bytes where they lie, valid until the next
    // read or the close, and its attribute byte (category in the low bits). False past the last
    // record; a record the file cannot give raises, as it does from ReadNextByIndex.
    bool RecordView(int32_t Index, std::span<const uint8_t>& bytes, int32_t& attributes);
    // Opens the database and hands every record to `visit` in order (its index from 1, its bytes,
    // valid during the call only, and its attribute byte) until `visit` returns false; then
    // closes it. A database not open reads its file without building the record table, and is
    // left closed and empty: OpenDatabase reads the file again. False, as from OpenDatabase,
    // when the file is not there or cannot be opened; a record the file cannot give raises.
    using RecordVisitor =
        std::function<bool(int32_t index, std::span<const uint8_t> bytes, int32_t attributes)>;
    bool ScanRecords(const RecordVisitor& visit);
    // Opens the database to write it anew: its header and blocks as the file holds them, and no
    // records (the file's are not read). A database already open is opened as OpenDatabase
    // opens it, records and all. False as from OpenDatabase.
    bool OpenForRewrite();
    bool ReadNextById(int32_t& Index, int32_t UniqueId, int16_t& Category,
                      eRecordAttribute& Attributes, PDBByteStream& aData) override;
    bool ReadNextModified(int32_t& Index, int32_t& UniqueId, int16_t& Category,
                          eRecordAttribute& Attributes, PDBByteStream& aData) override;

    void Remove(int32_t UniqueId) override;
    void RemoveAll() override;
    void RemoveWithDeleteFlag() override;
    void ResetModifyFlags() override;
    int32_t RecordCount() const override;
    void Update(int32_t Index, int32_t& UniqueId, int16_t& Category, eRecordAttribute& Attributes,
                PDBByteStream& oByteStream) override;

    Date CreateDateTime() const override;
    Date ModifyDateTime() const override;
    std::shared_ptr<CSyncIndex> SyncIndex() override;
    // Why the last OpenDatabase returned false ("record 3: offset 0x1F4 beyond end of file
    // (0x1A0)"); empty after one that succeeded and when the file does not exist.
    std::string LastOpenError() const override { return lastOpenError_; }

  private:
    IPCFile& File() const;
    std::string FileNameOfDatabase() const;
    // The header and record list into prefix, decoded into layout (which points into prefix).
    bool ReadLayout(std::vector<uint8_t>& prefix, pdbformat::Layout& layout, std::string& error);
    bool OpenLayout(std::vector<uint8_t>& prefix, pdbformat::Layout& layout);
    bool OpenWithoutRecords(std::vector<uint8_t>& prefix, pdbformat::Layout& layout);
    std::span<const uint8_t> ScanWindowBytes(size_t i, const pdbformat::Entry& e, uint32_t size);
    bool ScanOpenRecords(const RecordVisitor& visit);
    // The bytes of a slot whose data lie in the file (valid until the next read); raises,
    // naming the file, the record and the reason, when they cannot be read.
    const uint8_t* SlotBytes(int32_t index);
    // The bytes of a slot wherever they lie (the window, the held records, or a read now).
    std::span<const uint8_t> BytesOf(int32_t at);
    bool ReadFromFile(uint32_t offset, uint32_t size, std::vector<uint8_t>& bytes);
    // Why the file gave fewer bytes than asked: the checked view's failure, else the count.
    std::string ReadFailure(size_t got, uint32_t wanted) const;
    [[noreturn]] void RaiseReadFailure(const std::string& what, uint32_t offset, uint32_t size,
                                       size_t got) const;
    void DropReadWindow();
    // Reads `size` bytes at `offset` into the window; false when fewer came.
    bool ReadWindow(uint32_t offset, uint32_t size);
    void ReadBlock(const char* what, uint32_t offset, uint32_t size, std::vector<uint8_t>& buffer,
                   PDBByteStream& oByteStream);
    [[noreturn]] void RaiseRecordFailure(int32_t index, size_t got, uint32_t wanted) const;
    int32_t NewUniqueId();
    // Raises error 6 when one more record would pass what a file holds (records emptied by a
    // removal do not count).
    void CheckRoomForOneMore(const char* member) const;
    std::shared_ptr<PDBSyncIndexLink> Link();

    // The save (PDBDatabasePCSave.cpp).
    void Save();
    void SaveFile();
    void LoadIntoMemory();
    struct Composed {
        std::vector<uint8_t> bytes;
        pdbformat::Header header;
        std::vector<int32_t> live;  // the slots written, and the ids they received
        std::vector<int32_t> ids;
    };
    Composed ComposeFile();
    void WriteFileReplacing(const std::vector<uint8_t>& bytes);
    void WriteThroughTemporary(const std::vector<uint8_t>& bytes, Date created);

    std::shared_ptr<IPCFile> file_;
    std::string indexFolder_;
    std::shared_ptr<PDBSyncIndexLink> syncIndex_;
    std::string databaseName_;

    pdbformat::Header header_;  // name, offsets, seed and count are kept apart below
    uint32_t appInfoOffset_ = 0, appInfoSize_ = 0;
    uint32_t sortInfoOffset_ = 0, sortInfoSize_ = 0;
    uint32_t seed_ = 0;

    int32_t slotCount_ = 0;
    int32_t capacity_ = 100;
    std::vector<RecordSlot> slots_;  // empty: no slot table yet
    // The bytes of the slots held in memory (offset 0), by slot.
    HeldRecords held_;
    std::vector<uint8_t> appInfo_, sortInfo_;
    int32_t cursor_ = 0;
    eDatabaseForType databaseFor_ = dftWindows;
    bool new_ = false, modified_ = false, hasRemoved_ = false;

    int64_t fileSize_ = 0;  // of the file opened for reading
    std::string lastOpenError_;
    // The file the last OpenDatabase found but could not read: never replaced by a save.
    std::string unreadablePath_;
    // The highest unique id any slot holds (emptied ones too), so that a new id is never one
    // already in use, whatever seed the file carried.
    int64_t highestId_ = 0;
    std::string nameReadAtOpen_;
    // Records read one after the other are served from one larger read of the file.
    // The read-ahead window: its storage is kept from one window to the next (and grows, never
    // shrinks, while the file is open), so a window is read into it without clearing it first.
    std::vector<uint8_t> window_;
    size_t windowLength_ = 0;  // the bytes of window_ the last read gave
    uint32_t windowStart_ = 0;
    uint32_t windowSize_ = 0;
    int32_t lastSlotRead_ = -1;
    std::vector<uint8_t> scratch_;
};

}  // namespace brisvel
