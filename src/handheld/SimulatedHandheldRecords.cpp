// SimulatedHandheld: records and resources of an open database. A record keeps the flags and the
// category it was written with (busy excepted: no record stays busy once the write ends); a
// record written with id 0 gets a new id that no record of the database has held and goes to the
// front, as on the handheld; one written with an id it lacks is added at the end. The "next"
// reads walk one cursor per open database, which OpenDB and ResetRecordIndex put at the start.
#include <algorithm>

#include "brisvel/Error.h"
#include "handheld/HandheldWire.h"
#include "handheld/SimulatedHandheld.h"

namespace brisvel::handheld {
namespace {

// Deleted and archived records count as modified even with the dirty bit clear, so that the
// desktop hears of them.
constexpr uint8_t kModified = dlp::kRecDirty | dlp::kRecDeleted | dlp::kRecArchived;
constexpr uint8_t kCategories = 16;

// Caps what does not fit the 16-bit field: 70000 is reported as 65535, where a plain cast would
// give 4464.
uint16_t Size16(size_t size) {
    return static_cast<uint16_t>(std::min<size_t>(size, 0xFFFF));
}

}  // namespace

// A record's answer: straight to its byte form when Exchange waits for that (answerBytes_), else
// as a response.
dlp::Response SimulatedHandheld::RecordReply(uint8_t function, const HandheldRecord& r,
                                             size_t index, uint16_t offset, uint16_t maxLength) {
    dlp::Record a;
    a.id = r.id;
    a.index = Size16(index);
    // The size is that of the whole record, not of the part sent, so a reader can tell that more
    // is left.
    a.size = Size16(r.data.size());
    a.flags = r.flags;
    a.category = r.category;
    // This keeps the subtraction below from wrapping. Of a 100-byte record, offset 90 with
    // maxLength 50 gives 10 bytes, offset 100 gives an empty part, and 101 is refused.
    if (offset > r.data.size()) Refuse(dlp::kErrParameter);
    // A view into the record, not a copy: it must be encoded or copied before the record changes.
    const dlp::ByteView part(r.data.data() + offset,
                             std::min<size_t>(maxLength, r.data.size() - offset));
    if (answerBytes_ != nullptr) {
        *answerBytes_ = dlp::EncodeRecordResponse(function, a, part);
        return {};
    }
    a.data.assign(part.begin(), part.end());
    return dlp::ToResponse(function, a);
}

// A handle that is not open, or is read-only when a write is wanted, is refused before the kind of
// database is looked at.
SimulatedHandheld::OpenDatabase& SimulatedHandheld::RecordDb(uint8_t handle, bool write) {
    OpenDatabase& o = write ? Writable(handle) : Handle(handle);
    if (o.db.IsResource()) Refuse(dlp::kErrIllegalRequest);
    return o;
}

SimulatedHandheld::OpenDatabase& SimulatedHandheld::ResourceDb(uint8_t handle, bool write) {
    OpenDatabase& o = write ? Writable(handle) : Handle(handle);
    if (!o.db.IsResource()) Refuse(dlp::kErrIllegalRequest);
    return o;
}

dlp::Response SimulatedHandheld::ReadRecord(const dlp::Request& m) {
    const auto r = Args<dlp::ReadRecordRequest>(m);
    HandheldDatabase& db = RecordDb(r.handle, false).db;
    const HandheldRecords& records = db.records;
    const size_t index = r.byIndex ? r.index : db.IndexOf(r.id);
    // One test serves both ways of asking: an index past the end, and an id for which IndexOf
    // gives a position outside the list.
    if (index >= records.size()) Refuse(dlp::kErrNotFound);
    return RecordReply(m.function, records[index], index, r.offset, r.maxLength);
}

dlp::Response SimulatedHandheld::WriteRecord(const dlp::Request& m) {
    auto r = Args<dlp::WriteRecordRequest>(m);
    OpenDatabase& o = RecordDb(r.handle, true);
    HandheldDatabase& db = o.db;
    if (!(r.flags & dlp::kWriteDataIncluded) || r.category >= kCategories ||
        r.id > pdbformat::kMaxUniqueId)
        Refuse(dlp::kErrParameter);
    if (r.data.size() > settings_.maxRecordSize) Refuse(dlp::kErrLimitExceeded);
    // Id 0 asks for a new record, so it takes the position past the end and skips the lookup.
    const size_t index = r.id ? db.IndexOf(r.id) : db.records.size();
    HandheldRecord* record = index < db.records.size() ? &db.records[index] : nullptr;
    if (!record) {
        // The limit applies to new records only; a record of a full database can still be
        // rewritten.
        if (db.records.size() >= kMaxEntries) Refuse(dlp::kErrLimitExceeded);
        const uint32_t id = r.id ? r.id : db.NewUniqueId();
        if (id == 0) Refuse(dlp::kErrLimitExceeded);
        record = &db.Add(id, r.id == 0);
        db.NoteId(id);
        // A record put at the front moves the others up by one: a cursor of 3 becomes 4 and still
        // points at the same record. At 0 the walk has not begun, and it will meet the new record.
        if (!r.id && o.cursor > 0) ++o.cursor;  // the walk does not meet a record twice
    }
    // The flags are replaced, not merged: the record is dirty afterwards only if the request says
    // so.
    record->flags = r.recordFlags & static_cast<uint8_t>(~dlp::kRecBusy);
    record->category = r.category;
    record->data = std::move(r.data);
    o.changed = true;
    return dlp::ToResponse(m.function, dlp::RecordIdArg{record->id});
}

dlp::Response SimulatedHandheld::DeleteRecord(const dlp::Request& m) {
    const auto r = Args<dlp::DeleteRecordRequest>(m);
    OpenDatabase& o = RecordDb(r.handle, true);
    HandheldRecords& records = o.db.records;
    // Delete-all is tested first, so it wins when the category flag is set as well.
    if (r.flags & dlp::kDeleteAll) {
        records.clear();
    } else if (r.flags & dlp::kDeleteCategory) {
        // For this form the low byte of the id field carries the category. A category without
        // records is no error.
        const uint32_t category = r.id & 0xFF;
        if (category >= kCategories) Refuse(dlp::kErrParameter);
        std::erase_if(records, [&](const HandheldRecord& x) { return x.category == category; });
    } else {
        const size_t index = o.db.IndexOf(r.id);
        if (index >= records.size()) Refuse(dlp::kErrNotFound);
        // Keeps the walk on the same next record: with the cursor at 5, deleting record 2 moves it
        // to 4. Deleting at or after the cursor leaves it alone.
        if (index < o.cursor) --o.cursor;
        records.erase(records.begin() + static_cast<ptrdiff_t>(index));
    }
    o.db.Reindex();
    // The two bulk deletions do not adjust the cursor themselves, so it is held within the list
    // here: 7 with 4 records left becomes 4, the end of the walk.
    o.cursor = std::min(o.cursor, records.size());
    o.changed = true;
    return dlp::EmptyResponse(m.function);
}

// All the "next" reads share the database's one cursor, whatever their filter, so a record passed
// over by one is not offered to another until the cursor is reset. A category of -1 matches any.
dlp::Response SimulatedHandheld::NextRecord(uint8_t function, uint8_t handle, bool modifiedOnly,
                                            int category) {
    OpenDatabase& o = RecordDb(handle, false);
    const HandheldRecords& records = o.db.records;
    while (o.cursor < records.size()) {
        // Advanced before the tests, so skipped records are passed for good and the next call
        // starts after the one returned. With records 1 and 3 of four modified, the calls give 1,
        // then 3, then a refusal.
        const size_t index = o.cursor++;
        const HandheldRecord& x = records[index];
        if (modifiedOnly && !(x.flags & kModified)) continue;
        if (category >= 0 && x.category != category) continue;
        return RecordReply(function, x, index, 0, 0xFFFF);
    }
    Refuse(dlp::kErrNotFound);
}

dlp::Response SimulatedHandheld::ReadNextModifiedRec(const dlp::Request& m) {
    return NextRecord(m.function, Args<dlp::HandleArg>(m).handle, true, -1);
}

dlp::Response SimulatedHandheld::ReadNextInCategory(const dlp::Request& m) {
    const auto r = Args<dlp::CategoryRequest>(m);
    if (r.category >= kCategories) Refuse(dlp::kErrParameter);
    const bool modified = m.function == dlp::kReadNextModifiedRecInCategory;
    return NextRecord(m.function, r.handle, modified, r.category);
}

// The records stay in the order they are kept; "sort first" has nothing to sort by here.
dlp::Response SimulatedHandheld::ReadRecordIDList(const dlp::Request& m) {
    const auto r = Args<dlp::ReadRecordIDListRequest>(m);
    const HandheldRecords& records = RecordDb(r.handle, false).db.records;
    dlp::RecordIdList a;
    // A start past the end gives an empty list, not a refusal. With 10 records, start 8 and max 5
    // give the last two ids.
    for (size_t i = r.start; i < records.size() && a.ids.size() < r.max; ++i)
        a.ids.push_back(records[i].id);
    return dlp::ToResponse(m.function, a);
}

dlp::Response SimulatedHandheld::ReadResource(const dlp::Request& m) {
    const auto r = Args<dlp::ReadResourceRequest>(m);
    const std::vector<HandheldResource>& resources = ResourceDb(r.handle, false).db.resources;
    size_t index = r.index;
    if (r.byType) {
        const auto it = std::find_if(resources.begin(), resources.end(),
                                     [&](auto& x) { return x.type == r.type && x.id == r.id; });
        // Without a match this is resources.size(), which the range test below refuses like an
        // index that is too high.
        index = static_cast<size_t>(it - resources.begin());
    }
    if (index >= resources.size()) Refuse(dlp::kErrNotFound);
    const HandheldResource& x = resources[index];
    dlp::Resource a{x.type, x.id, Size16(index), Size16(x.data.size()), {}};
    if (!Slice(x.data, r.offset, r.maxLength, a.data)) Refuse(dlp::kErrParameter);
    return dlp::ToResponse(m.function, a);
}

// A resource of the same type and id is replaced; another is added at the end.
dlp::Response SimulatedHandheld::WriteResource(const dlp::Request& m) {
    auto r = Args<dlp::WriteResourceRequest>(m);
    OpenDatabase& o = ResourceDb(r.handle, true);
    std::vector<HandheldResource>& resources = o.db.resources;
    if (r.data.size() > settings_.maxRecordSize) Refuse(dlp::kErrLimitExceeded);
    auto it = std::find_if(resources.begin(), resources.end(),
                           [&](auto& x) { return x.type == r.type && x.id == r.id; });
    if (it == resources.end()) {
        if (resources.size() >= kMaxEntries) Refuse(dlp::kErrLimitExceeded);
        resources.push_back({r.type, r.id, std::move(r.data)});
    } else {
        // The resource keeps its place, so the indexes of the others stay valid.
        it->data = std::move(r.data);
    }
    o.changed = true;
    return dlp::EmptyResponse(m.function);
}

dlp::Response SimulatedHandheld::DeleteResource(const dlp::Request& m) {
    const auto r = Args<dlp::DeleteResourceRequest>(m);
    OpenDatabase& o = ResourceDb(r.handle, true);
    std::vector<HandheldResource>& resources = o.db.resources;
    // Everything goes, and the type and id in the request are not looked at.
    if (r.flags & 0x80) {
        resources.clear();
    } else {
        auto it = std::find_if(resources.begin(), resources.end(),
                               [&](auto& x) { return x.type == r.type && x.id == r.id; });
        if (it == resources.end()) Refuse(dlp::kErrNotFound);
        // The resources behind it move down by one, so indexes read earlier no longer fit them.
        // There is no index to rebuild, as lookups here scan the list.
        resources.erase(it);
    }
    o.changed = true;
    return dlp::EmptyResponse(m.function);
}

}  // namespace brisvel::handheld
