// CSyncIndex: the key map kept in memory in a CHashTable and on disk in a PDB file of its own,
// read and written through PDBDatabasePC over a cFileIO file (or one the file maker gives). The
// record codec below checks every length against the record, so a damaged record is skipped on
// its own; a file that cannot be read at all, or a failed save, raises.
#include "brisvel/CSyncIndex.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>

#include "brisvel/ByteOrder.h"
#include "brisvel/CHashTable.h"
#include "brisvel/Error.h"

#include "common/IgnoreErrors.h"
#include "common/RunContext.h"
#include "common/Text.h"
#include "encoding/AnsiCodePage.h"
#include "files/cFileIO.h"
#include "pdb/PDBDatabasePC.h"
#include "pdb/PDBFormat.h"
#include "platform/paths/Paths.h"

namespace brisvel {

namespace {

constexpr const char* kCreator = "BVL1";
constexpr const char* kType = "INDX";
constexpr const char* kNameSuffix = ".si";
// A key length of 255 and more is written as the byte 255 and a signed 16-bit length.
constexpr uint8_t kLongLength = 255;
constexpr size_t kMaxKeyBytes = 32767;
constexpr size_t kIdSize = 4;
constexpr uint8_t kCategoryMask = 0x0F;

// ---- the record codec ---------------------------------------------------------------------------

// The bytes of a key before its first zero byte (all n when it has none), eight at a time.
size_t KeyLength(const char* key, size_t n) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    size_t i = 0;
    for (; n - i >= 8; i += 8) {
        uint64_t word;
        std::memcpy(&word, key + i, 8);
        if (((word - kOnes) & ~word & 0x80 * kOnes) != 0) break;
    }
    const void* zero = std::memchr(key + i, 0, n - i);
    return zero ? static_cast<size_t>(static_cast<const char*>(zero) - key) : n;
}

void AppendEntry(std::vector<uint8_t>& out, int32_t id, std::string_view keyBytes) {
    const size_t n = keyBytes.size();
    uint8_t head[kIdSize + 3];
    byteorder::StoreLittle32(head, static_cast<uint32_t>(id));
    size_t headSize = kIdSize + 1;
    if (n < kLongLength) {
        head[kIdSize] = static_cast<uint8_t>(n);
    } else {
        head[kIdSize] = kLongLength;
        byteorder::StoreLittle16(head + kIdSize + 1, static_cast<uint16_t>(n));
        headSize += 2;
    }
    out.insert(out.end(), head, head + headSize);
    out.insert(out.end(), keyBytes.begin(), keyBytes.end());
}

// One entry at `at` of a record; false when it does not lie whole inside the record. As a counted
// text reads, the key ends at a zero byte inside its length.
bool ReadEntry(std::span<const uint8_t> record, size_t& at, int32_t& id,
               std::string_view& keyBytes) {
    const size_t size = record.size();
    if (at > size || size - at < kIdSize + 1) return false;
    const uint8_t* p = record.data() + at;
    id = static_cast<int32_t>(byteorder::LoadLittle32(p));
    at += kIdSize;
    size_t n = record[at++];
    if (n == kLongLength) {
        if (size - at < 2) return false;
        n = byteorder::LoadLittle16(record.data() + at);
        at += 2;
        if (n > kMaxKeyBytes) return false;  // a negative 16-bit length
    }
    if (size - at < n) return false;
    const auto* first = reinterpret_cast<const char*>(record.data() + at);
    keyBytes = std::string_view(first, KeyLength(first, n));
    at += n;
    return true;
}

// ASCII is the same bytes in the ANSI code page and in UTF-8.
bool AnsiCanHold(std::string_view key) {
    if (IsAscii(key)) return true;
    for (char32_t c : DecodeUtf8(key))
        if (!AnsiCodePage::Has(c)) return false;
    return true;
}

bool IsUtf8(std::string_view bytes) {
    return EncodeUtf8(DecodeUtf8(bytes)) == bytes;
}

// A key the file cannot hold is refused when it is given, not left out of the next save: no
// length field holds more than kMaxKeyBytes, and a key may be written in UTF-8. Upper-casing
// changes the length of a few letters, and at most doubles it.
void CheckKeyLength(const std::string& key) {
    if (key.size() <= kMaxKeyBytes / 2) return;
    const size_t stored = IsAscii(key) ? key.size() : UpperCase(key).size();
    if (stored <= kMaxKeyBytes) return;
    Raise(errInvalidCall, "CSyncIndex",
          "a key of " + std::to_string(stored) + " bytes is too long for the sync index, which " +
              "holds keys of at most " + std::to_string(kMaxKeyBytes) + " bytes (in UTF-8)");
}

// The entries read from the index file's records, in the file's order, handed to the table a
// thousand at a time (a batch that stays in the cache): their keys as the table takes them (UTF-8)
// one after another, with their lengths and ids. An entry with the id 0 is left out, as one whose
// key is not valid UTF-8 in a record that says its keys are.
class LoadedEntries {
  public:
    explicit LoadedEntries(CHashTable& table) : table_(table) {
        keys_.reserve(kBatch * 16);
        entries_.reserve(kBatch);
    }

    void Gather(std::span<const uint8_t> record, int flags) {
        size_t at = 0;
        int32_t id = 0;
        std::string_view keyBytes;
        // Past the last entry only the record's final 0 remains.
        do {
            if (!ReadEntry(record, at, id, keyBytes)) break;
            if (id == 0) continue;
            if (flags & CSyncIndex::kUtf8Keys) {
                if (IsUtf8(keyBytes)) Keep(keyBytes, id);
            } else if (IsAscii(keyBytes)) {
                Keep(keyBytes, id);
            } else {
                Keep(AnsiCodePage::Decode(keyBytes), id);
            }
        } while ((flags & CSyncIndex::kSeveralEntries) && record.size() - at > 1);
    }
    void FlushWhenFull() {
        if (entries_.size() >= kBatch) Flush();
    }
    // Hands what was gathered to the table: a duplicate, or an empty key, is passed over (the
    // first entry stays).
    void Flush() {
        table_.AddMissing(keys_, entries_);
        keys_.clear();
        entries_.clear();
    }

  private:
    static constexpr size_t kBatch = 1024;
    void Keep(std::string_view key, int32_t id) {
        keys_.append(key);
        entries_.push_back(CHashTable::PackedEntry{static_cast<uint32_t>(key.size()), id});
    }
    CHashTable& table_;
    std::string keys_;
    std::vector<CHashTable::PackedEntry> entries_;
};

// The index goes on whatever the window events did.
void PassOverDoEvents() {
    IgnoreErrors([] { CurrentRun().DoEvents(); });
}

// Writes the index file's records, each from a record's worth of entries.
class RecordWriter {
  public:
    RecordWriter(PDBDatabasePC& db, bool severalEntries) : db_(db), several_(severalEntries) {}

    void Write(const std::vector<std::pair<std::string_view, int32_t>>& entries) {
        // ASCII keys (the usual ones) are written as they are; the others in the code page when
        // it holds all of the record's keys, else in UTF-8.
        bool ascii = true;
        bool utf8 = false;
        for (size_t k = 0; k < entries.size() && !utf8; ++k) {
            if (IsAscii(entries[k].first)) continue;
            ascii = false;
            utf8 = !AnsiCanHold(entries[k].first);
        }
        record_.clear();
        for (const auto& [key, id] : entries) {
            std::string_view bytes = key;
            if (!ascii && !utf8 && !IsAscii(bytes)) bytes = ansi_ = AnsiCodePage::Encode(bytes);
            if (bytes.size() > kMaxKeyBytes) continue;  // no length field can hold it
            AppendEntry(record_, id, bytes);
        }
        if (!record_.empty()) {
            record_.push_back(0);
            const int flags =
                (several_ ? CSyncIndex::kSeveralEntries : 0) | (utf8 ? CSyncIndex::kUtf8Keys : 0);
            stream_.ByteArray(record_);
            int32_t recordId = 0;
            auto category = static_cast<int16_t>(flags);
            auto attributes = static_cast<eRecordAttribute>(flags);
            db_.Update(-1, recordId, category, attributes, stream_);
        }
        PassOverDoEvents();
    }

  private:
    PDBDatabasePC& db_;
    bool several_;
    PDBByteStream stream_;
    std::vector<uint8_t> record_;
    std::string ansi_;
};

}  // namespace

// ---- the state behind the class ----------------------------------------------------------------

struct CSyncIndex::Impl {
    std::string databaseName_;
    std::string deviceName_;
    std::string indexFolder_;
    CHashTable table_;
    bool loaded_ = false;
    bool exists_ = false;
    bool changed_ = false;
    bool heldBack_ = false;
    FileMaker fileMaker_;
    std::unique_ptr<PDBDatabasePC> indexDb_;

    std::string DeviceFolder() const;
    std::string IndexFileName() const;
    // The index database, made on first need and pointed at the current name and folder.
    PDBDatabasePC& IndexDatabase();
    void DiscardIndexDatabase();
    [[noreturn]] void RaiseIndexError(const std::string& what, const std::string& why) const;
    // Reads the index file's entries into the table; false when there is no file to read (or
    // it cannot be opened: the database's LastOpenError then says why).
    bool ReadRecords(PDBDatabasePC& db);
    // Makes room in the table for the entries of a file whose first record is `first`.
    void ExpectEntries(std::span<const uint8_t> first, int flags, int32_t records,
                       PDBDatabasePC& db);
};

// ---- life ---------------------------------------------------------------------------------------

CSyncIndex::CSyncIndex() : impl_(std::make_unique<Impl>()) {
    impl_->table_.IgnoreCase(true);
    // A device name that cannot be had stays empty: the folder is then "_".
    IgnoreErrors([&] { impl_->deviceName_ = CurrentRun().DeviceName(); });
}

CSyncIndex::~CSyncIndex() {
    try {
        CloseIndex();
    } catch (...) {
        // A destructor cannot report; the file keeps its previous content.
    }
}

// Without an index folder the index lives in the Brisvel home, where a file object without a
// folder lives too.
std::string CSyncIndex::Impl::DeviceFolder() const {
    std::string folder = indexFolder_.empty() ? platform::BrisvelHome() : indexFolder_;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + platform::CleanPathComponent(deviceName_) + '/';
}

std::string CSyncIndex::Impl::IndexFileName() const {
    return DeviceFolder() + platform::CleanPathComponent(databaseName_ + kNameSuffix) + ".pdb";
}

PDBDatabasePC& CSyncIndex::Impl::IndexDatabase() {
    if (!indexDb_) {
        indexDb_ = std::make_unique<PDBDatabasePC>(fileMaker_ ? fileMaker_()
                                                              : std::make_shared<cFileIO>());
        indexDb_->CreatorId(kCreator);
        indexDb_->DatabaseFor(dftWindows);
    }
    // The name and folder may have changed since the last use; the file object names the index
    // file itself, so that deleting it works before anything was opened.
    indexDb_->PDBDatabaseName(databaseName_ + kNameSuffix);
    indexDb_->FileObject()->FullFileName(IndexFileName());
    return *indexDb_;
}

// ---- load and save ------------------------------------------------------------------------------

void CSyncIndex::Impl::RaiseIndexError(const std::string& what, const std::string& why) const {
    Raise(errPathAccess, "CSyncIndex",
          "the sync index " + IndexFileName() + " " + what + ": " + why);
}

// Only a file that is not there reads as an empty index; one that cannot be read leaves the
// index unloaded, so that every member that loads raises again.
void CSyncIndex::Load() {
    impl_->table_.RemoveAll();
    impl_->loaded_ = impl_->changed_ = impl_->exists_ = false;
    PDBDatabasePC& db = impl_->IndexDatabase();
    bool found = false;
    try {
        found = impl_->ReadRecords(db);  // the file is closed after
    } catch (const std::exception& e) {
        impl_->table_.RemoveAll();
        // Closed, so that the next load reads the file again instead of finding it open.
        if (db.FileObject() && db.FileObject()->IsOpen()) db.FileObject()->CloseFile();
        impl_->DiscardIndexDatabase();
        impl_->RaiseIndexError("cannot be read", e.what());
    }
    if (!found) {
        if (!db.LastOpenError().empty())
            impl_->RaiseIndexError("cannot be read", db.LastOpenError());
        impl_->loaded_ = true;
        return;
    }
    impl_->loaded_ = impl_->exists_ = true;
    impl_->changed_ = false;  // the entries were added as the file holds them
}

// The entries are gathered a batch at a time (their keys copied, since a record's bytes last only
// until the next read) and added to the table a batch at once. The table makes room at the first
// record for as many entries as the file then seems to hold, and for keys of the file's size at
// most (within bounds: a damaged file may say anything).
bool CSyncIndex::Impl::ReadRecords(PDBDatabasePC& db) {
    LoadedEntries loaded(table_);
    // A record the file cannot give raises from here; the entries are read where they lie.
    const bool found =
        db.ScanRecords([&](int32_t index, std::span<const uint8_t> bytes, int32_t attributes) {
            const int flags = attributes & kCategoryMask;
            if (index == 1)
                ExpectEntries(bytes, flags,
                              std::max<int32_t>(db.RecordCount(), db.Header().recordCount), db);
            // An undecodable record is passed over; the next one is read.
            IgnoreErrors([&] { loaded.Gather(bytes, flags); });
            loaded.FlushWhenFull();  // a table that cannot take them raises: the load fails
            PassOverDoEvents();
            return true;
        });
    loaded.Flush();
    return found;
}

void CSyncIndex::Impl::ExpectEntries(std::span<const uint8_t> first, int flags, int32_t records,
                                     PDBDatabasePC& db) {
    constexpr int64_t kMaxEntries = int64_t{1} << 22;
    constexpr int64_t kMaxKeyBytes = int64_t{1} << 26;
    int64_t perRecord = 0;
    size_t at = 0;
    int32_t id = 0;
    std::string_view keyBytes;
    do {
        if (!ReadEntry(first, at, id, keyBytes)) break;
        ++perRecord;
    } while ((flags & kSeveralEntries) && first.size() - at > 1);
    // An entry takes six bytes at least (id, length and one character).
    const int64_t entries = std::min(
        {std::max<int64_t>(perRecord, 1) * records, kMaxEntries, db.OpenFileSize() / 6 + 1});
    table_.Reserve(static_cast<int32_t>(entries),
                   static_cast<size_t>(std::clamp<int64_t>(db.OpenFileSize(), 0, kMaxKeyBytes)));
}

void CSyncIndex::Save() {
    if (impl_->heldBack_)
        impl_->RaiseIndexError(
            "is not written",
            "the save of its database failed, and the index must not describe records "
            "the database file does not hold");
    if (impl_->table_.Count() == 0) {
        Reset();
        // A file that could not be deleted would go on describing the old records.
        PDBDatabasePC& db = impl_->IndexDatabase();
        if (db.OpenDatabase()) {
            db.CloseDatabase(PDBDatabasePC::kLeaveSyncIndex);
            impl_->RaiseIndexError("cannot be deleted", "the file is still there");
        }
        if (!db.LastOpenError().empty())
            impl_->RaiseIndexError("cannot be deleted", db.LastOpenError());
        return;
    }
    try {
        PDBDatabasePC& db = impl_->IndexDatabase();
        db.FileObject()->ValidateDirectory("");
        if (db.OpenForRewrite()) {
            db.PDBDatabaseName(impl_->databaseName_ +
                               kNameSuffix);  // even when the file says otherwise
            db.RemoveAll(PDBDatabasePC::kLeaveSyncIndex);
        } else {
            if (!db.CreateDatabase(PDBDatabasePC::kLeaveSyncIndex)) return;
            db.DatabaseType(kType);
        }

        // One entry per record, as long as the file can hold that many records; beyond that the
        // entries are shared out evenly between the records the file can hold. The entries are
        // taken in the table's order, a record's worth at a time.
        const auto count = static_cast<size_t>(impl_->table_.Count());
        const size_t maxRecords = static_cast<size_t>(pdbformat::kMaxSavedRecords);
        const size_t perRecord = (count + maxRecords - 1) / maxRecords;
        db.ReserveRecords(static_cast<int32_t>((count + perRecord - 1) / perRecord),
                          impl_->table_.KeyBytes() + count * (kIdSize + 1) + count / perRecord);
        RecordWriter writer(db, perRecord > 1);
        std::vector<std::pair<std::string_view, int32_t>> entries;
        entries.reserve(perRecord);
        impl_->table_.ForEachLong([&](std::string_view key, int32_t id) {
            entries.emplace_back(key, id);
            if (entries.size() < perRecord) return;
            writer.Write(entries);
            entries.clear();
        });
        if (!entries.empty()) writer.Write(entries);
        db.CloseDatabase(PDBDatabasePC::kLeaveSyncIndex);
        impl_->changed_ = false;
        impl_->exists_ = true;
        impl_->loaded_ = true;
    } catch (const std::exception& e) {
        // Changed stays set: the table is kept, and the next close tries again with a new index
        // database. The half-done one is dropped without writing anything.
        impl_->DiscardIndexDatabase();
        impl_->RaiseIndexError("cannot be written", e.what());
    }
}

void CSyncIndex::Impl::DiscardIndexDatabase() {
    if (!indexDb_) return;
    // Without a file object the database has nowhere to write when it is destroyed.
    indexDb_->FileObject(nullptr);
    indexDb_.reset();
}

// No member reports an error to its caller: what fails below is passed over.
void CSyncIndex::Reset() {
    IgnoreErrors([&] { impl_->IndexDatabase().RemoveDatabase(PDBDatabasePC::kLeaveSyncIndex); });
    impl_->loaded_ = true;
    impl_->changed_ = true;
    impl_->table_.RemoveAll();
    impl_->exists_ = false;
}

// ---- members ------------------------------------------------------------------------------------

int32_t CSyncIndex::UniqueId(const std::string& PrimaryKey) {
    EnsureLoaded();
    if (PrimaryKey.empty()) return 0;
    int32_t id = 0;
    IgnoreErrors([&] { id = impl_->table_.LongItem(PrimaryKey).value_or(0); });
    return id;
}

void CSyncIndex::UniqueId(const std::string& PrimaryKey, int32_t value) {
    EnsureLoaded();
    if (value == 0) {
        Remove(PrimaryKey);
        return;
    }
    CheckKeyLength(PrimaryKey);
    IgnoreErrors([&] {
        if (!PrimaryKey.empty() && impl_->table_.Exists(PrimaryKey)) {
            impl_->table_.Item(PrimaryKey, Variant(value));
            impl_->changed_ = true;
        } else {
            Add(PrimaryKey, value);
        }
    });
}

void CSyncIndex::Remove(const std::string& PrimaryKey) {
    EnsureLoaded();
    IgnoreErrors([&] {
        if (PrimaryKey.empty() || !impl_->table_.Exists(PrimaryKey)) return;
        impl_->table_.Remove(PrimaryKey);
        impl_->changed_ = true;
    });
}

void CSyncIndex::Add(const std::string& PrimaryKey, int32_t UniqueId) {
    EnsureLoaded();
    if (UniqueId == 0 || PrimaryKey.empty()) return;
    CheckKeyLength(PrimaryKey);
    IgnoreErrors([&] {
        if (impl_->table_.Exists(PrimaryKey)) return;
        impl_->table_.Add(PrimaryKey, Variant(UniqueId));
        impl_->changed_ = true;
    });
}

void CSyncIndex::Clear() {
    if (!impl_->loaded_) {
        Reset();
        return;
    }
    impl_->table_.RemoveAll();
    impl_->changed_ = true;
}

std::vector<std::string> CSyncIndex::Keys() {
    EnsureLoaded();
    return impl_->table_.Keys();
}

void CSyncIndex::CloseIndex() {
    if (impl_->changed_) Save();
}

void CSyncIndex::EnsureLoaded() {
    if (!impl_->loaded_) Load();
}

bool CSyncIndex::Changed() const {
    return impl_->changed_;
}
const std::string& CSyncIndex::DatabaseName() const {
    return impl_->databaseName_;
}
void CSyncIndex::DatabaseName(const std::string& value) {
    impl_->databaseName_ = value;
}
const std::string& CSyncIndex::IndexFolder() const {
    return impl_->indexFolder_;
}
void CSyncIndex::IndexFolder(const std::string& value) {
    impl_->indexFolder_ = value;
}
const std::string& CSyncIndex::DeviceName() const {
    return impl_->deviceName_;
}
std::string CSyncIndex::IndexFileName() const {
    return impl_->IndexFileName();
}
void CSyncIndex::HoldBack(bool held) {
    impl_->heldBack_ = held;
}
bool CSyncIndex::HeldBack() const {
    return impl_->heldBack_;
}
void CSyncIndex::IndexFileMaker(FileMaker maker) {
    impl_->fileMaker_ = std::move(maker);
}

bool CSyncIndex::SyncIndexExists() {
    EnsureLoaded();
    return impl_->exists_;
}

}  // namespace brisvel
