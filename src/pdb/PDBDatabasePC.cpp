// PDBDatabasePC: opening a PDB file, reading its records lazily, and the in-memory changes
// (Update, Remove and the block buffers). The save lives in PDBDatabasePCSave.cpp.
#include "pdb/PDBDatabasePC.h"

#include <algorithm>
#include <cstdio>

#include "brisvel/Error.h"
#include "brisvel/PDBUtils.h"
#include "files/CheckedFile.h"
#include "platform/paths/Paths.h"

namespace brisvel {

namespace {

constexpr const char* kSource = "PDBDatabasePC";
constexpr int32_t kGrowth = 501;
constexpr int32_t kEmptiedCapacity = 500;
// Records read one after the other come from one larger read of the file, which doubles from
// the first size to the largest while the reads go on in order. The largest stays small enough
// to remain in the processor's cache while its records are copied out of it.
constexpr uint32_t kFirstReadWindow = 64 * 1024;
constexpr uint32_t kLargestReadWindow = 256 * 1024;
// The window of a scan, read again for each stretch of records: a few pages, used over and over.
constexpr uint32_t kScanWindow = 64 * 1024;

bool EndsWithSeparator(const std::string& text) {
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

}  // namespace

PDBDatabasePC::~PDBDatabasePC() {
    try {
        if (modified_ || (file_ && file_->IsOpen())) CloseDatabase(kLeaveSyncIndex);
    } catch (...) {
        // A destructor cannot report; the file keeps its previous content.
    }
}

IPCFile& PDBDatabasePC::File() const {
    if (!file_) Raise(errObjectNotSet, kSource, "the database has no file object");
    return *file_;
}

// The database name followed by ".pdb". A file object already named after the database keeps
// its own extension (a file called X.PDB, or X.prc, is that database's file on this host too).
std::string PDBDatabasePC::FileNameOfDatabase() const {
    const std::string stem = platform::CleanPathComponent(databaseName_);
    if (file_ && file_->FileNameNoExt() == stem && file_->FileName() != stem)
        return file_->FileName();
    return stem + ".pdb";
}

// ---- names and folders ------------------------------------------------------------------------

void PDBDatabasePC::IndexFolder(const std::string& value) {
    indexFolder_ = value;
    if (syncIndex_) syncIndex_->IndexFolder(value);
}

std::string PDBDatabasePC::PDBFilePath() const {
    return File().FilePath();
}

// A value ending in a separator is a folder; otherwise a last component with a "." names the
// file and one without names the folder. (Folders on this host often hold a ".", as the
// Brisvel home does, so the "." is looked for in the last component only.)
void PDBDatabasePC::PDBFilePath(const std::string& value) {
    const size_t cut = value.find_last_of("/\\");
    const std::string last = cut == std::string::npos ? value : value.substr(cut + 1);
    if (EndsWithSeparator(value) || last.find('.') == std::string::npos) {
        File().FilePath(value);
    } else {
        File().FullFileName(value);
        PDBDatabaseName(File().FileNameNoExt());
    }
}

void PDBDatabasePC::PDBDatabaseName(const std::string& value) {
    databaseName_ = value;
    if (syncIndex_) syncIndex_->DatabaseName(value);
}

// ---- open ---------------------------------------------------------------------------------------

bool PDBDatabasePC::ReadLayout(std::vector<uint8_t>& prefix, pdbformat::Layout& layout,
                               std::string& error) {
    using namespace pdbformat;
    const int32_t size = File().FileSize();
    if (size < 0) {
        error = "the file's size cannot be read (files of 2 GiB and more are not read)";
        return false;
    }
    prefix.clear();
    if (size >= kHeaderSize) {
        File().ReadByteArray(prefix, 0, kHeaderSize);
        if (static_cast<int32_t>(prefix.size()) != kHeaderSize) {
            error = "header: " + ReadFailure(prefix.size(), kHeaderSize);
            return false;
        }
        // The header and the record list, read again in one piece.
        const int64_t listEnd = ListEnd(prefix.data());
        if (listEnd > kHeaderSize && listEnd <= size) {
            File().ReadByteArray(prefix, 0, static_cast<int32_t>(listEnd));
            if (static_cast<int64_t>(prefix.size()) != listEnd) {
                const int64_t listRead =
                    std::max<int64_t>(0, static_cast<int64_t>(prefix.size()) - kHeaderSize);
                error = "record list: " + ReadFailure(static_cast<size_t>(listRead),
                                                      static_cast<uint32_t>(listEnd - kHeaderSize));
                return false;
            }
        }
    }
    fileSize_ = size;
    return DecodeLayout(prefix, size, layout, error);
}

// Opens the file and decodes its header and record list into layout (which points into prefix);
// the header, name and blocks then replace what the object held. False, with the reason in
// lastOpenError_ (empty for a file that is not there), when the file cannot be read.
bool PDBDatabasePC::OpenLayout(std::vector<uint8_t>& prefix, pdbformat::Layout& layout) {
    IPCFile& file = File();
    const std::string fileName = FileNameOfDatabase();
    DropReadWindow();
    unreadablePath_.clear();
    if (!file.OpenFile(fileName, "R")) {
        // Only a file that is not there is missing. A file object without the checked view
        // cannot tell, so its failure is not taken for a missing file either.
        const CheckedFile* checked = CheckedView(file);
        if (!checked) {
            lastOpenError_ = "cannot open " + file.FullFileName() + " (no reason given)";
            return false;
        }
        if (checked->LastOpenFoundNoFile()) return false;
        unreadablePath_ = file.FullFileName();
        lastOpenError_ = checked->LastFailure();
        if (lastOpenError_.empty()) lastOpenError_ = "cannot open " + unreadablePath_;
        return false;
    }
    if (!ReadLayout(prefix, layout, lastOpenError_)) {
        unreadablePath_ = file.FullFileName();
        lastOpenError_ = unreadablePath_ + ": " + lastOpenError_;
        file.CloseFile();
        return false;
    }
    // Decoded in full: now it replaces what the object held.
    header_ = layout.header;
    // The name read replaces the one asked for, unless it is what the header holds of that
    // name (one too long for it, or with characters the code page lacks): then the database
    // keeps its name and with it this file, which its saves replace.
    if (!pdbformat::IsHeaderFormOf(layout.header.name, databaseName_))
        PDBDatabaseName(layout.header.name);
    nameReadAtOpen_ = databaseName_;
    appInfoOffset_ = layout.appInfo.offset;
    appInfoSize_ = layout.appInfo.size;
    sortInfoOffset_ = layout.sortInfo.offset;
    sortInfoSize_ = layout.sortInfo.size;
    seed_ = layout.header.uniqueIdSeed;
    held_.Clear();
    appInfo_.clear();
    sortInfo_.clear();
    new_ = modified_ = hasRemoved_ = false;
    return true;
}

bool PDBDatabasePC::OpenDatabase() {
    lastOpenError_.clear();
    try {
        const std::string fileName = FileNameOfDatabase();
        IPCFile& file = File();
        // Already open: by its file name, or under the name it took at the open when the file is
        // named otherwise (and nobody renamed the database since).
        if (file.IsOpen() && (file.FileName() == fileName || databaseName_ == nameReadAtOpen_))
            return true;
        // Created in this run and not saved yet: it is open, in memory. Reading the file (not
        // there yet, or an older one) would lose what the run put in it.
        if (new_) return true;
        if (file.IsOpen()) CloseDatabase(kLeaveSyncIndex);
        std::vector<uint8_t> prefix;
        pdbformat::Layout layout;
        if (!OpenLayout(prefix, layout)) return false;
        slotCount_ = capacity_ = static_cast<int32_t>(layout.count);
        slots_.resize(layout.count + 1);  // plain values: this only clears them
        slots_[0] = RecordSlot{};
        RecordSlot* slot = slots_.data() + 1;
        highestId_ = 0;
        // A record runs to the next one's offset, the last to the end of the file.
        pdbformat::Entry e = layout.count > 0 ? layout.EntryAt(0) : pdbformat::Entry{};
        for (size_t i = 0; i < layout.count; ++i, ++slot) {
            const pdbformat::Entry next = i + 1 < layout.count ? layout.EntryAt(i + 1) : e;
            const int64_t end = i + 1 < layout.count ? int64_t{next.offset} : layout.fileSize;
            *slot = RecordSlot{e.offset, e.attributes, static_cast<int32_t>(e.uniqueId),
                               static_cast<int32_t>(end - e.offset), false};
            highestId_ = std::max<int64_t>(highestId_, e.uniqueId);
            e = next;
        }
        return true;
    } catch (const std::exception& e) {
        lastOpenError_ = e.what();
        if (file_) unreadablePath_ = file_->FullFileName();
        if (file_ && file_->IsOpen() && !modified_ && !new_) file_->CloseFile();
        return false;
    }
}

// ---- create, remove, close ----------------------------------------------------------------------

bool PDBDatabasePC::CreateDatabase(LeaveSyncIndex) {
    new_ = true;
    header_.attributes = 0;
    header_.version = 1;
    const auto today = static_cast<uint32_t>(PDBUtils::DateToPalmLong(Date::Now()));
    header_.creationDate = header_.modificationDate = today;
    header_.backupDate = 0;
    header_.modificationNumber = 0;
    appInfoOffset_ = appInfoSize_ = sortInfoOffset_ = sortInfoSize_ = 0;
    if (header_.type.empty()) header_.type = "DATA";
    RemoveAll(kLeaveSyncIndex);
    appInfo_.clear();
    sortInfo_.clear();
    modified_ = hasRemoved_ = false;
    return true;
}

bool PDBDatabasePC::CreateDatabase() {
    CreateDatabase(kLeaveSyncIndex);
    if (auto link = Link()) link->Reset();
    return true;
}

void PDBDatabasePC::CloseDatabase(LeaveSyncIndex) {
    if (!new_ && !modified_) {
        if (file_ && file_->IsOpen()) file_->CloseFile();
        DropReadWindow();
        return;
    }
    Save();
}

// A database that could not be saved leaves its sync index unsaved too (the save held it back),
// so that the index never describes records the file does not hold.
void PDBDatabasePC::CloseDatabase() {
    CloseDatabase(kLeaveSyncIndex);
    if (syncIndex_) syncIndex_->CloseIndex();
}

// Removing the file is the explicit way past a file that could not be read.
void PDBDatabasePC::RemoveDatabase(LeaveSyncIndex) {
    DropReadWindow();
    File().DeleteFile();
    unreadablePath_.clear();
}

void PDBDatabasePC::RemoveDatabase() {
    RemoveDatabase(kLeaveSyncIndex);
    if (auto link = Link()) link->Reset();
}

void PDBDatabasePC::RemoveAll(LeaveSyncIndex) {
    slots_.assign(static_cast<size_t>(kEmptiedCapacity) + 1, RecordSlot{});
    held_.Clear();
    capacity_ = kEmptiedCapacity;
    slotCount_ = 0;
    highestId_ = 0;
    seed_ = 0;
    modified_ = true;
    hasRemoved_ = false;
}

void PDBDatabasePC::RemoveAll() {
    RemoveAll(kLeaveSyncIndex);
    if (auto link = Link()) link->Reset();
}

// ---- blocks -------------------------------------------------------------------------------------

// A block the file cannot give raises (the stream is emptied first): an empty block would
// otherwise be saved in its place.
void PDBDatabasePC::ReadBlock(const char* what, uint32_t offset, uint32_t size,
                              std::vector<uint8_t>& buffer, PDBByteStream& oByteStream) {
    if (offset > 0) {
        std::vector<uint8_t> bytes;
        if (size > 0 && !ReadFromFile(offset, size, bytes)) {
            oByteStream.Clear();
            RaiseReadFailure(what, offset, size, bytes.size());
        }
        buffer = std::move(bytes);
    }
    oByteStream.ByteArray(buffer);
}

void PDBDatabasePC::ReadAppInfoBlock(PDBByteStream& oByteStream) {
    ReadBlock("the AppInfo block", appInfoOffset_, appInfoSize_, appInfo_, oByteStream);
}

void PDBDatabasePC::ReadSortInfoBlock(PDBByteStream& oByteStream) {
    ReadBlock("the SortInfo block", sortInfoOffset_, sortInfoSize_, sortInfo_, oByteStream);
}

// The block lives in memory from now on; its size is kept whole, however large.
void PDBDatabasePC::WriteAppInfoBlock(PDBByteStream& oByteStream) {
    appInfo_ = oByteStream.Bytes();
    appInfoOffset_ = 0;
    appInfoSize_ = static_cast<uint32_t>(appInfo_.size());
    modified_ = true;
}

void PDBDatabasePC::WriteSortInfoBlock(PDBByteStream& oByteStream) {
    sortInfo_ = oByteStream.Bytes();
    sortInfoOffset_ = 0;
    sortInfoSize_ = static_cast<uint32_t>(sortInfo_.size());
    modified_ = true;
}

// ---- reading records ----------------------------------------------------------------------------

// ---- reading records (the file)
// ----------------------------------------------------------------------------

void PDBDatabasePC::DropReadWindow() {
    window_.clear();
    window_.shrink_to_fit();
    windowLength_ = 0;
    windowStart_ = 0;
    windowSize_ = 0;
    lastSlotRead_ = -1;
}

bool PDBDatabasePC::ReadFromFile(uint32_t offset, uint32_t size, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (size == 0) return true;
    if (!file_ || !file_->IsOpen()) return false;
    File().ReadByteArray(bytes, static_cast<int32_t>(offset), static_cast<int32_t>(size));
    return bytes.size() == size;
}

bool PDBDatabasePC::ReadWindow(uint32_t offset, uint32_t size) {
    windowLength_ = 0;
    if (!file_ || !file_->IsOpen()) return false;
    if (window_.size() < size) window_.resize(size);
    if (CheckedFile* checked = CheckedView(*file_)) {
        windowLength_ = checked->ReadAt(window_.data(), offset, size);
    } else {
        std::vector<uint8_t> bytes;
        File().ReadByteArray(bytes, static_cast<int32_t>(offset), static_cast<int32_t>(size));
        windowLength_ = std::min<size_t>(bytes.size(), size);
        std::copy_n(bytes.begin(), windowLength_, window_.begin());
    }
    return windowLength_ == size;
}

std::string PDBDatabasePC::ReadFailure(size_t got, uint32_t wanted) const {
    if (!file_ || !file_->IsOpen()) return "the file is not open";
    std::string why =
        "only " + std::to_string(got) + " of " + std::to_string(wanted) + " bytes could be read";
    if (const CheckedFile* checked = CheckedView(*file_))
        if (checked->LastErrno() != 0) why += " (" + checked->LastFailure() + ")";
    return why;
}

void PDBDatabasePC::RaiseReadFailure(const std::string& what, uint32_t offset, uint32_t size,
                                     size_t got) const {
    char at[16];
    std::snprintf(at, sizeof at, "0x%X", offset);
    const std::string name = file_ ? file_->FullFileName() : databaseName_;
    Raise(errDeviceIo, kSource,
          name + ": " + what + " (offset " + at + ", " + std::to_string(size) +
              " bytes) cannot be read: " + ReadFailure(got, size));
}

void PDBDatabasePC::RaiseRecordFailure(int32_t index, size_t got, uint32_t wanted) const {
    const RecordSlot& s = slots_[static_cast<size_t>(index)];
    const std::string what =
        "record " + std::to_string(index) + " (unique id " + std::to_string(s.uniqueId) + ")";
    char at[16];
    std::snprintf(at, sizeof at, "0x%X", s.offset);
    const std::string name = file_ ? file_->FullFileName() : databaseName_;
    Raise(errDeviceIo, kSource,
          name + ": " + what + " (offset " + at + ", " + std::to_string(s.size) +
              " bytes) cannot be read: " + ReadFailure(got, wanted));
}

const uint8_t* PDBDatabasePC::SlotBytes(int32_t index) {
    if (!file_ || !file_->IsOpen())
        RaiseRecordFailure(index, 0,
                           static_cast<uint32_t>(slots_[static_cast<size_t>(index)].size));
    const RecordSlot& s = slots_[static_cast<size_t>(index)];
    const uint64_t end = uint64_t{s.offset} + static_cast<uint32_t>(s.size);
    const bool sequential = lastSlotRead_ >= 1 && index == lastSlotRead_ + 1;
    lastSlotRead_ = index;
    if (windowLength_ != 0 && s.offset >= windowStart_ && end <= windowStart_ + windowLength_)
        return window_.data() + (s.offset - windowStart_);
    if (!sequential) {
        if (!ReadFromFile(s.offset, static_cast<uint32_t>(s.size), scratch_))
            RaiseRecordFailure(index, scratch_.size(), static_cast<uint32_t>(s.size));
        return scratch_.data();
    }
    // Iteration: read ahead, so that the next records cost no read of their own.
    const uint64_t available = static_cast<uint64_t>(fileSize_) - s.offset;
    windowSize_ =
        windowSize_ == 0 ? kFirstReadWindow : std::min(kLargestReadWindow, windowSize_ * 2);
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(
        available, std::max<uint64_t>(windowSize_, static_cast<uint32_t>(s.size))));
    if (!ReadWindow(s.offset, want)) {
        const size_t got = windowLength_;
        windowLength_ = 0;
        RaiseRecordFailure(index, got, want);
    }
    windowStart_ = s.offset;
    return window_.data();
}

std::span<const uint8_t> PDBDatabasePC::BytesOf(int32_t at) {
    const RecordSlot& s = slots_[static_cast<size_t>(at)];
    const auto size = static_cast<size_t>(s.size);
    if (s.size == 0) return {};
    if (s.offset == 0) return held_.Of(at);
    // The usual step of an iteration: the record lies in the window already read.
    const uint64_t from = uint64_t{s.offset} - windowStart_;
    if (s.offset >= windowStart_ && from + size <= windowLength_ && file_ && file_->IsOpen()) {
        lastSlotRead_ = at;
        return {window_.data() + from, size};
    }
    return {SlotBytes(at), size};
}

bool PDBDatabasePC::ReadNext(int32_t& Index, int32_t& UniqueId, int16_t& Category,
                             eRecordAttribute& Attributes, PDBByteStream& oByteStream) {
    if (cursor_ < 1) cursor_ = 1;
    if (cursor_ > slotCount_) {
        ++cursor_;
        return false;
    }
    const int32_t at = cursor_++;
    const RecordSlot& s = slots_[static_cast<size_t>(at)];
    Index = at;
    UniqueId = s.uniqueId;
    Category = 0;
    Attributes = static_cast<eRecordAttribute>(s.attributes);
    oByteStream.ByteArray(BytesOf(at));
    return true;
}

bool PDBDatabasePC::RecordView(int32_t Index, std::span<const uint8_t>& bytes,
                               int32_t& attributes) {
    cursor_ = std::max(Index, 1);
    if (cursor_ > slotCount_) {
        ++cursor_;
        return false;
    }
    const int32_t at = cursor_++;
    attributes = slots_[static_cast<size_t>(at)].attributes;
    bytes = BytesOf(at);
    return true;
}

// ---- reading every record once (the file)

// Each record is served from a window of the file read ahead of it: the window is read at the
// first record it does not hold, so that a record always lies whole in it.
bool PDBDatabasePC::ScanRecords(const RecordVisitor& visit) {
    lastOpenError_.clear();
    if (!file_ || new_ || file_->IsOpen()) return ScanOpenRecords(visit);
    std::vector<uint8_t> prefix;
    pdbformat::Layout layout;
    if (!OpenWithoutRecords(prefix, layout)) return false;
    try {
        // A record runs to the next one's offset, the last to the end of the file.
        pdbformat::Entry e = layout.count > 0 ? layout.EntryAt(0) : pdbformat::Entry{};
        for (size_t i = 0; i < layout.count; ++i) {
            const pdbformat::Entry next = i + 1 < layout.count ? layout.EntryAt(i + 1) : e;
            const int64_t end = i + 1 < layout.count ? int64_t{next.offset} : layout.fileSize;
            const auto size = static_cast<uint32_t>(end - e.offset);
            highestId_ = std::max<int64_t>(highestId_, e.uniqueId);
            if (!visit(static_cast<int32_t>(i + 1), ScanWindowBytes(i, e, size), e.attributes))
                break;
            e = next;
        }
    } catch (...) {
        CloseDatabase(kLeaveSyncIndex);
        throw;
    }
    CloseDatabase(kLeaveSyncIndex);
    return true;
}

bool PDBDatabasePC::OpenForRewrite() {
    lastOpenError_.clear();
    if (!file_ || new_ || file_->IsOpen()) return OpenDatabase();
    std::vector<uint8_t> prefix;
    pdbformat::Layout layout;
    return OpenWithoutRecords(prefix, layout);
}

// No record table: a scan closes the database after it, and the next open reads the file again;
// a rewrite replaces every record.
bool PDBDatabasePC::OpenWithoutRecords(std::vector<uint8_t>& prefix, pdbformat::Layout& layout) {
    try {
        if (!OpenLayout(prefix, layout)) return false;
    } catch (const std::exception& e) {
        lastOpenError_ = e.what();
        unreadablePath_ = file_->FullFileName();
        if (file_->IsOpen()) file_->CloseFile();
        return false;
    }
    slots_.assign(1, RecordSlot{});
    slotCount_ = capacity_ = 0;
    highestId_ = 0;
    return true;
}

std::span<const uint8_t> PDBDatabasePC::ScanWindowBytes(size_t i, const pdbformat::Entry& e,
                                                        uint32_t size) {
    if (size == 0) return {};
    const uint64_t end = uint64_t{e.offset} + size;
    if (windowLength_ == 0 || e.offset < windowStart_ || end > windowStart_ + windowLength_) {
        const uint64_t available = static_cast<uint64_t>(fileSize_) - e.offset;
        const auto want = static_cast<uint32_t>(
            std::min<uint64_t>(available, std::max<uint64_t>(kScanWindow, size)));
        // A window cut short still serves the records that it holds whole.
        if (!ReadWindow(e.offset, want) && windowLength_ < size) {
            const size_t got = windowLength_;
            windowLength_ = 0;
            RaiseReadFailure("record " + std::to_string(i + 1) + " (unique id " +
                                 std::to_string(e.uniqueId) + ")",
                             e.offset, size, got);
        }
        windowStart_ = e.offset;
    }
    return {window_.data() + (e.offset - windowStart_), size};
}

// An open database (or one created and not saved) is read through its record table.
bool PDBDatabasePC::ScanOpenRecords(const RecordVisitor& visit) {
    if (!OpenDatabase()) return false;
    std::span<const uint8_t> bytes;
    int32_t attributes = 0;
    for (int32_t i = 1; RecordView(i, bytes, attributes); ++i)
        if (!visit(i, bytes, attributes)) break;
    return true;
}

bool PDBDatabasePC::ReadNextByIndex(int32_t Index, int32_t& UniqueId, int16_t& Category,
                                    eRecordAttribute& Attributes, PDBByteStream& aData) {
    cursor_ = Index;
    int32_t index = 0;
    return ReadNext(index, UniqueId, Category, Attributes, aData);
}

bool PDBDatabasePC::ReadNextById(int32_t& Index, int32_t UniqueId, int16_t& Category,
                                 eRecordAttribute& Attributes, PDBByteStream& aData) {
    for (int32_t i = 1; i <= slotCount_; ++i) {
        if (slots_[static_cast<size_t>(i)].uniqueId == UniqueId) {
            cursor_ = i;
            int32_t id = 0;
            return ReadNext(Index, id, Category, Attributes, aData);
        }
    }
    cursor_ = slotCount_ + 1;
    return false;
}

bool PDBDatabasePC::ReadNextModified(int32_t& Index, int32_t& UniqueId, int16_t& Category,
                                     eRecordAttribute& Attributes, PDBByteStream& aData) {
    for (int32_t i = std::max(cursor_, 1); i <= slotCount_; ++i) {
        if (slots_[static_cast<size_t>(i)].attributes & (eDirty | eDelete)) {
            cursor_ = i;
            return ReadNext(Index, UniqueId, Category, Attributes, aData);
        }
    }
    cursor_ = slotCount_ + 1;
    return false;
}

int32_t PDBDatabasePC::RecordCount() const {
    if (!hasRemoved_) return slotCount_;
    int32_t count = 0;
    for (int32_t i = 1; i <= slotCount_; ++i)
        if (!slots_[static_cast<size_t>(i)].emptied) ++count;
    return count;
}

// ---- changing records ---------------------------------------------------------------------------

// The seed grows by one, and never stays at or below an id a slot holds (emptied slots
// included, until the save drops them): a file whose seed lags behind its ids (seed 0, ids 3, 2,
// 4) would otherwise hand out an id twice. An id must fit the file's 24 bits: past them (a seed
// field holding more than the ids do) the ids go on from the highest one in use, and when that
// is the largest possible, the lowest one free is taken.
int32_t PDBDatabasePC::NewUniqueId() {
    int64_t id = std::max<int64_t>(seed_, highestId_) + 1;
    if (id > pdbformat::kMaxUniqueId) id = highestId_ + 1;
    if (id > pdbformat::kMaxUniqueId) {
        std::vector<bool> used(static_cast<size_t>(pdbformat::kMaxUniqueId) + 1);
        for (int32_t i = 1; i <= slotCount_; ++i) {
            const int32_t u = slots_[static_cast<size_t>(i)].uniqueId;
            if (u >= 0 && u <= pdbformat::kMaxUniqueId) used[static_cast<size_t>(u)] = true;
        }
        id = 1;
        while (id <= pdbformat::kMaxUniqueId && used[static_cast<size_t>(id)]) ++id;
        if (id > pdbformat::kMaxUniqueId) Raise(errOverflow, kSource, "no unique id is free");
    }
    seed_ = static_cast<uint32_t>(id);
    return static_cast<int32_t>(id);
}

void PDBDatabasePC::CheckRoomForOneMore(const char* member) const {
    if (slotCount_ < pdbformat::kMaxSavedRecords) return;
    const int64_t live = RecordCount();
    if (live >= pdbformat::kMaxSavedRecords)
        pdbformat::RaiseRecordLimit(kSource + std::string(member), live + 1);
}

void PDBDatabasePC::ReserveRecords(int32_t records, size_t bytes) {
    records = std::clamp(records, 0, pdbformat::kMaxSavedRecords);
    constexpr size_t kMaxBytes = size_t{1} << 28;
    if (slotCount_ + records > capacity_) {
        capacity_ = slotCount_ + records;
        slots_.resize(static_cast<size_t>(capacity_) + 1);
    }
    held_.Reserve(slotCount_ + records, std::min(bytes, kMaxBytes));
}

void PDBDatabasePC::Update(int32_t Index, int32_t& UniqueId, int16_t& /*Category*/,
                           eRecordAttribute& Attributes, PDBByteStream& oByteStream) {
    if (slots_.empty())
        Raise(errSubscript, kSource + std::string(".Update"),
              "the database is neither opened nor created");
    if (Index < -1)
        Raise(errSubscript, kSource + std::string(".Update"),
              "record index " + std::to_string(Index) + " is below -1");
    if (oByteStream.Bytes().empty())
        Raise(errSubscript, kSource + std::string(".Update"), "the byte stream holds no bytes");

    int32_t target = Index;
    auto append = [this, &target] {
        CheckRoomForOneMore(".Update");
        target = slotCount_ + 1;
        if (target > capacity_) {
            capacity_ = slotCount_ + kGrowth;
            slots_.resize(static_cast<size_t>(capacity_) + 1);
        }
        slotCount_ = target;
    };
    if (Index > slotCount_ || Index == -1) append();
    if (UniqueId == 0) {
        UniqueId = NewUniqueId();
        if (target == 0) append();  // a new record asked for by position 0 is appended
    } else if (target == 0) {
        for (int32_t i = 1; i <= slotCount_ && target == 0; ++i)
            if (slots_[static_cast<size_t>(i)].uniqueId == UniqueId) target = i;
        if (target == 0) append();  // an id no record has: appended with that id
    }
    RecordSlot& s = slots_[static_cast<size_t>(target)];
    held_.Put(target, oByteStream.Bytes());
    s.size = static_cast<int32_t>(oByteStream.Bytes().size());
    s.offset = 0;
    s.uniqueId = UniqueId;
    s.attributes = Attributes;
    s.emptied = false;
    highestId_ = std::max<int64_t>(highestId_, UniqueId);
    modified_ = true;
}

void PDBDatabasePC::Remove(int32_t UniqueId) {
    for (int32_t i = 1; i <= slotCount_; ++i) {
        RecordSlot& s = slots_[static_cast<size_t>(i)];
        if (s.uniqueId == UniqueId) {
            cursor_ = i + 1;
            s.size = 0;
            s.emptied = true;
            s.attributes = eDelete;
            held_.Drop(i);
            modified_ = hasRemoved_ = true;
            return;
        }
    }
    cursor_ = slotCount_ + 1;
}

void PDBDatabasePC::RemoveWithDeleteFlag() {
    bool any = false;
    for (int32_t i = 1; i <= slotCount_; ++i) {
        RecordSlot& s = slots_[static_cast<size_t>(i)];
        if (!s.emptied && (s.attributes & eDelete)) {
            s.size = 0;
            s.emptied = true;
            held_.Drop(i);
            any = true;
        }
    }
    if (any) modified_ = hasRemoved_ = true;
}

void PDBDatabasePC::ResetModifyFlags() {
    bool any = false;
    for (int32_t i = 1; i <= slotCount_; ++i) {
        RecordSlot& s = slots_[static_cast<size_t>(i)];
        if (!s.emptied && (s.attributes & eDirty) && !(s.attributes & eDelete)) {
            s.attributes = 0;
            any = true;
        }
    }
    if (any) modified_ = true;
}

// ---- dates and the sync index -------------------------------------------------------------------

Date PDBDatabasePC::CreateDateTime() const {
    return File().CreateDateTime();
}
Date PDBDatabasePC::ModifyDateTime() const {
    return File().ModifyDateTime();
}

std::shared_ptr<PDBSyncIndexLink> PDBDatabasePC::Link() {
    if (!syncIndex_) {
        syncIndex_ = MakeSyncIndex();
        if (syncIndex_) {
            syncIndex_->DatabaseName(databaseName_);
            syncIndex_->IndexFolder(indexFolder_);
        }
    }
    return syncIndex_;
}

std::shared_ptr<CSyncIndex> PDBDatabasePC::SyncIndex() {
    auto link = Link();
    return link ? link->SyncIndexObject() : nullptr;
}

}  // namespace brisvel
