// SimulatedHandheld: finding a database and its sizes, changing its information, its AppInfo and
// SortInfo blocks, and the calls that tidy an open database at the end of its sync.
#include <algorithm>

#include "brisvel/Error.h"
#include "handheld/HandheldWire.h"
#include "handheld/SimulatedHandheld.h"

namespace brisvel::handheld {
namespace {

// SetDBInfo drops these bits from both of its flag words: a request cannot change the resource
// bit, and the open bit 0x8000 is worked out by InfoOf from the handle.
constexpr uint16_t kFixedAttributes = pdbformat::kResourceDatabaseAttribute | 0x8000;

// Gives the position rather than the entry, because the answer reports it as the index. A miss is
// refused here, so callers can subscript the list without a test.
size_t FindListed(const auto& list, auto matches) {
    const auto it = std::find_if(list.begin(), list.end(), matches);
    if (it == list.end()) Refuse(dlp::kErrNotFound);
    return static_cast<size_t>(it - list.begin());
}

// The cap keeps a large total from wrapping: 0x100000005 becomes 0xFFFFFFFF, not 5.
uint32_t Clamp32(uint64_t value) {
    return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
}

}  // namespace

dlp::FindDBAnswer SimulatedHandheld::FindAnswer(const Listed& l, uint16_t index, uint8_t options) {
    dlp::FindDBAnswer a;
    a.localId = index + 1u;
    a.openRef = l.handle;
    a.info = InfoOf(l, index);
    // The sizes need the whole database in memory, so a closed one is loaded from its file only
    // when they are asked for.
    if (!(options & (dlp::kFindSizes | dlp::kFindMaxRecSize))) return a;
    HandheldDatabase loaded;
    // Handle 0 marks a closed database, as NewHandle gives out 1 to 255. An open one is measured
    // in memory, so changes not yet saved are counted.
    const HandheldDatabase* db = l.handle ? &open_.at(l.handle).db : &loaded;
    std::string error;
    if (!l.handle && !LoadHandheldDatabase(l.path, loaded, error)) {
        lastError_ = "FindDB: " + error;
        Refuse(dlp::kErrCantOpen);
    }
    const size_t entry = db->IsResource() ? kResourceEntrySize : pdbformat::kEntrySize;
    a.hasSizes = options & dlp::kFindSizes;
    a.recordCount = static_cast<uint32_t>(db->Count());
    a.dataBytes = db->DataBytes();
    a.appBlockSize = db->hasAppInfo ? static_cast<uint32_t>(db->appInfo.size()) : 0;
    a.sortBlockSize = db->hasSortInfo ? static_cast<uint32_t>(db->sortInfo.size()) : 0;
    a.totalBytes = Clamp32(uint64_t{pdbformat::kHeaderSize} + pdbformat::kFillerSize +
                           entry * db->Count() + a.dataBytes + a.appBlockSize + a.sortBlockSize);
    for (const HandheldRecord& r : db->records)
        a.maxRecordSize = std::max(a.maxRecordSize, static_cast<uint32_t>(r.data.size()));
    for (const HandheldResource& r : db->resources)
        a.maxRecordSize = std::max(a.maxRecordSize, static_cast<uint32_t>(r.data.size()));
    return a;
}

// By type and creator (0 matches any), a search goes on after the last one found unless the
// desktop asks for a new one.
dlp::Response SimulatedHandheld::FindDB(const dlp::Request& m) {
    const auto r = Args<dlp::FindDBRequest>(m);
    const std::vector<Listed> list = Catalogue();
    size_t i = 0;
    if (r.by == dlp::FindDBRequest::kByName) {
        if (r.card != 0) Refuse(dlp::kErrNotFound);
        const std::string name = FromWire(r.name);
        i = FindListed(list, [&](const Listed& l) { return l.name == name; });
    } else if (r.by == dlp::FindDBRequest::kByHandle) {
        // Called for its refusal only. Closed databases are listed with handle 0, so without this
        // a request for handle 0 would find the first closed one.
        Handle(r.handle);
        i = FindListed(list, [&](const Listed& l) { return l.handle == r.handle; });
    } else {
        const size_t from = (r.startFlags & 0x80) ? 0 : findCursor_;
        // Set to the end before the search, so that a search continued after a miss does not go
        // over the same entries again. With matches at 1 and 3 of four databases, the calls find 1
        // (cursor 2), then 3 (cursor 4), then refuse.
        findCursor_ = list.size();
        // The list is built anew for each call and may have become shorter: a cursor of 5 over 3
        // databases starts at the end, not beyond it.
        const auto begin = list.begin() + static_cast<ptrdiff_t>(std::min(from, list.size()));
        const auto it = std::find_if(begin, list.end(), [&](const Listed& l) {
            return (r.type == 0 || FourCharCode(l.header.type) == r.type) &&
                   (r.creator == 0 || FourCharCode(l.header.creator) == r.creator);
        });
        if (it == list.end()) Refuse(dlp::kErrNotFound);
        i = static_cast<size_t>(it - list.begin());
        findCursor_ = i + 1;
    }
    const dlp::FindDBAnswer a = FindAnswer(list[i], static_cast<uint16_t>(i), r.options);
    return dlp::ToResponse(m.function, a, r.options);
}

// Every value is checked before any is taken, so a refused request changes nothing.
dlp::Response SimulatedHandheld::SetDBInfo(const dlp::Request& m) {
    const auto r = Args<dlp::SetDBInfoRequest>(m);
    OpenDatabase& o = Writable(r.handle);
    pdbformat::Header h = o.db.header;
    const uint16_t clear = r.clearFlags & ~kFixedAttributes, set = r.setFlags & ~kFixedAttributes;
    h.attributes = static_cast<uint16_t>((h.attributes & ~clear) | set);
    // 0xFFFF leaves the version as it is, as None does for a date and 0 for the type or creator.
    if (r.version != 0xFFFF) h.version = r.version;
    if (!r.created.None()) h.creationDate = DlpToPalm(r.created);
    if (!r.modified.None()) h.modificationDate = DlpToPalm(r.modified);
    if (!r.backedUp.None()) h.backupDate = DlpToPalm(r.backedUp);
    if (r.type) h.type = FourCharText(r.type);
    if (r.creator) h.creator = FourCharText(r.creator);
    std::string name = o.name, path = o.path;
    if (!r.name.empty()) {
        if (r.name.size() > size_t(pdbformat::kMaxNameLength)) Refuse(dlp::kErrParameter);
        name = FromWire(r.name);
        // Exists counts open databases too, this one included, so a request that repeats the
        // current name must not be tested.
        if (name != o.name && Exists(name)) Refuse(dlp::kErrAlreadyExists);
        // Only the path changes here; Flush writes the new file and then removes the one at
        // originalPath.
        if (name != o.name) path = folder_.NewPath(name, o.db.IsResource());
    }
    o.db.header = h;
    o.name = name;
    o.path = path;
    // Makes Flush keep the date given instead of stamping the current time. A later request
    // without a date does not undo this before the save.
    o.modifiedDateSet = o.modifiedDateSet || !r.modified.None();
    o.changed = true;
    return dlp::EmptyResponse(m.function);
}

dlp::Response SimulatedHandheld::ReadOpenDBInfo(const dlp::Request& m) {
    const OpenDatabase& o = Handle(Args<dlp::HandleArg>(m).handle);
    const auto count = static_cast<uint16_t>(std::min<size_t>(o.db.Count(), 0xFFFF));
    return dlp::ToResponse(m.function, dlp::OpenDBInfo{count});
}

dlp::Response SimulatedHandheld::ReadBlock(const dlp::Request& m) {
    const auto r = Args<dlp::ReadBlockRequest>(m);
    const HandheldDatabase& db = Handle(r.handle).db;
    const bool app = m.function == dlp::kReadAppBlock;
    if (!(app ? db.hasAppInfo : db.hasSortInfo)) Refuse(dlp::kErrNotFound);
    dlp::Block b;
    if (!Slice(app ? db.appInfo : db.sortInfo, r.offset, r.length, b.data))
        Refuse(dlp::kErrParameter);
    return dlp::ToResponse(m.function, b);
}

// An empty block removes the one the database had.
dlp::Response SimulatedHandheld::WriteBlock(const dlp::Request& m) {
    auto r = Args<dlp::WriteBlockRequest>(m);
    OpenDatabase& o = Writable(r.handle);
    // The presence flag is set from r.data before the move below empties it; the other order would
    // lose the flag.
    const bool app = m.function == dlp::kWriteAppBlock;
    (app ? o.db.hasAppInfo : o.db.hasSortInfo) = !r.data.empty();
    (app ? o.db.appInfo : o.db.sortInfo) = std::move(r.data);
    o.changed = true;
    return dlp::EmptyResponse(m.function);
}

dlp::Response SimulatedHandheld::CleanUpDatabase(const dlp::Request& m) {
    OpenDatabase& o = Writable(Args<dlp::HandleArg>(m).handle);
    const size_t removed = std::erase_if(o.db.records, [](const HandheldRecord& r) {
        return r.flags & (dlp::kRecDeleted | dlp::kRecArchived);
    });
    if (removed) o.changed = true;
    // Erasing shifts the records behind it, so the lookup by id is rebuilt and the walk goes back
    // to the front.
    o.db.Reindex();
    o.cursor = 0;
    return dlp::EmptyResponse(m.function);
}

// The database's backup date is the time of its last sync.
dlp::Response SimulatedHandheld::ResetSyncFlags(const dlp::Request& m) {
    OpenDatabase& o = Writable(Args<dlp::HandleArg>(m).handle);
    // Only the dirty bit goes. Deleted and archived records keep their flags, so a walk over
    // modified records still meets them until CleanUpDatabase removes them.
    for (HandheldRecord& r : o.db.records) r.flags &= static_cast<uint8_t>(~dlp::kRecDirty);
    o.db.header.backupDate = DeviceNowPalm();
    o.changed = true;
    return dlp::EmptyResponse(m.function);
}

dlp::Response SimulatedHandheld::ResetRecordIndex(const dlp::Request& m) {
    Handle(Args<dlp::HandleArg>(m).handle).cursor = 0;
    return dlp::EmptyResponse(m.function);
}

}  // namespace brisvel::handheld
