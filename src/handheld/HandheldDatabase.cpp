// HandheldDatabase: a PDB or PRC file read whole into memory and written whole through AtomicFile.
#include "handheld/HandheldDatabase.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "brisvel/AtomicFile.h"
#include "brisvel/ByteOrder.h"
#include "dlp/Dlp.h"
#include "encoding/AnsiCodePage.h"

namespace brisvel::handheld {
namespace {

using byteorder::LoadBig16;
using byteorder::LoadBig32;
using byteorder::StoreBig16;
using byteorder::StoreBig32;
using pdbformat::Hex;

std::vector<uint8_t> Copy(std::span<const uint8_t> bytes, pdbformat::Extent e) {
    const auto piece = bytes.subspan(e.offset, e.size);
    return {piece.begin(), piece.end()};
}

// A block runs to the next piece of the file, which must not lie before it.
bool DecodeBlock(const char* what, std::span<const uint8_t> file, uint32_t offset, int64_t next,
                 int64_t listEnd, std::vector<uint8_t>& out, std::string& error) {
    // Held in 64 bits so that offset, next and listEnd compare without wrapping. An offset equal
    // to the file size passes: that is an empty block at the very end.
    const auto size = static_cast<int64_t>(file.size());
    if (offset < listEnd || offset > size) {
        error = pdbformat::OffsetError(what, offset, listEnd, size, "resource list");
        return false;
    }
    // Equal offsets are allowed and give an empty block. Offset 0x200 with next 0x220 gives 32
    // bytes.
    if (next < offset) {
        error = std::string(what) + ": offset " + Hex(offset) + " lies after the next piece at " +
                Hex(static_cast<uint64_t>(next));
        return false;
    }
    out = Copy(file, {offset, static_cast<uint32_t>(next - offset)});
    return true;
}

bool DecodeRecords(std::span<const uint8_t> file, HandheldDatabase& db, std::string& error) {
    // DecodeLayout is given a vector, so the span is copied once for it; the pieces below are
    // still cut from the span.
    const std::vector<uint8_t> whole(file.begin(), file.end());
    pdbformat::Layout layout;
    if (!pdbformat::DecodeLayout(whole, static_cast<int64_t>(whole.size()), layout, error))
        return false;
    // The header must be in place before the loop, because NoteId raises the seed held in it.
    db.header = layout.header;
    db.hasAppInfo = layout.header.appInfoOffset != 0;
    db.hasSortInfo = layout.header.sortInfoOffset != 0;
    db.appInfo = Copy(file, layout.appInfo);
    db.sortInfo = Copy(file, layout.sortInfo);
    db.records.resize(layout.count);
    // Other writers leave seeds that are no id (0x904C0000): the highest id held counts then.
    if (db.header.uniqueIdSeed > pdbformat::kMaxUniqueId) db.header.uniqueIdSeed = 0;
    for (size_t i = 0; i < layout.count; ++i) {
        const pdbformat::Entry entry = layout.EntryAt(i);
        HandheldRecord& r = db.records[i];
        r.id = entry.uniqueId;
        // With a seed of 0 and ids 5, 9 and 7 the seed ends at 9, so NewUniqueId then gives 10.
        db.NoteId(r.id);
        SplitFileAttributes(entry.attributes, r.flags, r.category);
        r.data = Copy(file, {entry.offset, layout.RecordSize(i)});
    }
    return true;
}

// Works from the header that Decode has already read into db. Each list entry holds the type at
// byte 0, the id at byte 4 and the data offset at byte 6. No sizes are stored, so every block ends
// where the next piece begins.
bool DecodeResources(std::span<const uint8_t> file, HandheldDatabase& db, std::string& error) {
    const auto size = static_cast<int64_t>(file.size());
    const size_t n = db.header.recordCount;
    const int64_t listEnd = pdbformat::kHeaderSize + int64_t{kResourceEntrySize} * int64_t(n);
    if (listEnd > size) {
        error = "resource list: " + std::to_string(n) + " entries end at " + Hex(listEnd) +
                ", beyond end of file (" + Hex(size) + ")";
        return false;
    }
    const uint8_t* list = file.data() + pdbformat::kHeaderSize;
    // Index n stands for the end of the file, which closes the last resource. With no resources at
    // all, offsetOf(0) is that end too, so AppInfo and SortInfo still have a limit.
    auto offsetOf = [&](size_t i) {
        return i == n ? size : int64_t{LoadBig32(list + kResourceEntrySize * i + 6)};
    };
    const int64_t first = offsetOf(0);
    const pdbformat::Header& h = db.header;
    // The pieces are expected in the order AppInfo, SortInfo, resources. AppInfo ends at SortInfo
    // when there is one, otherwise at the first resource; another order fails in DecodeBlock as an
    // offset after the next piece.
    if (h.appInfoOffset &&
        !DecodeBlock("AppInfo", file, h.appInfoOffset, h.sortInfoOffset ? h.sortInfoOffset : first,
                     listEnd, db.appInfo, error))
        return false;
    if (h.sortInfoOffset &&
        !DecodeBlock("SortInfo", file, h.sortInfoOffset, first, listEnd, db.sortInfo, error))
        return false;
    db.resources.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* entry = list + kResourceEntrySize * i;
        const std::string what = "resource " + std::to_string(i + 1);
        HandheldResource& r = db.resources[i];
        r.type = LoadBig32(entry);
        r.id = LoadBig16(entry + 4);
        if (!DecodeBlock(what.c_str(), file, LoadBig32(entry + 6), offsetOf(i + 1), listEnd, r.data,
                         error))
            return false;
    }
    return true;
}

}  // namespace

// The file's attribute byte holds the flags in its high nibble and the category in its low one;
// an archived record is kept as a deleted one whose data stay, with 0x08 where the category was.
uint8_t FileAttributes(uint8_t flags, uint8_t category) {
    // The category is not kept: SplitFileAttributes gives such a record back with category 0.
    if (flags & dlp::kRecArchived) return static_cast<uint8_t>((flags & 0xF0) | 0x80 | 0x08);
    return static_cast<uint8_t>((flags & 0xF0) | (category & 0x0F));
}

// 0xC8 has both marks and becomes flags 0x40 plus kRecArchived, category 0. 0x93 lacks 0x08 and
// becomes flags 0x90, category 3.
void SplitFileAttributes(uint8_t attributes, uint8_t& flags, uint8_t& category) {
    if ((attributes & 0x80) && (attributes & 0x08)) {
        flags = static_cast<uint8_t>((attributes & 0x70) | dlp::kRecArchived);
        category = 0;
        return;
    }
    flags = attributes & 0xF0;
    category = attributes & 0x0F;
}

// Returns records.size() when the id is not held. The map is built at the first lookup and then
// reused, so an erase or id change made directly in records is not seen while indexed_ stays true.
size_t HandheldDatabase::IndexOf(uint32_t id) {
    if (!indexed_) {
        positions_.clear();
        front_ = 0;
        for (size_t i = 0; i < records.size(); ++i)
            positions_.emplace(records[i].id, static_cast<int64_t>(i));
        indexed_ = true;
    }
    // Stored positions count from a fixed origin and front_ is the position of records[0]. After
    // one front insertion front_ is -1, so the former first record, stored as 0, is now found at
    // index 1 without renumbering the map.
    const auto it = positions_.find(id);
    return it == positions_.end() ? records.size() : static_cast<size_t>(it->second - front_);
}

// The id is stored as given, and the seed is not raised for it.
HandheldRecord& HandheldDatabase::Add(uint32_t id, bool front) {
    if (front) {
        records.emplace_front().id = id;
        if (indexed_) positions_.emplace(id, --front_);
        return records.front();
    }
    records.emplace_back().id = id;
    // With front_ at -1 and the new record at index 4, position 3 is stored, and IndexOf turns it
    // back into 3 + 1 = 4.
    if (indexed_) positions_.emplace(id, static_cast<int64_t>(records.size() - 1) + front_);
    return records.back();
}

// The seed is the last id given out, so it is raised before use. 0 means that no id is left.
uint32_t HandheldDatabase::NewUniqueId() {
    if (header.uniqueIdSeed >= pdbformat::kMaxUniqueId) return 0;
    return ++header.uniqueIdSeed;
}

void HandheldDatabase::NoteId(uint32_t id) {
    header.uniqueIdSeed = std::max(header.uniqueIdSeed, id);
}

// The first holder of an id keeps it; later duplicates and zero ids are renumbered. Ids 5, 0, 5, 7
// with seed 7 become 5, 8, 9, 7. This relies on the seed being no lower than the highest id held.
bool HandheldDatabase::RepairIds() {
    std::unordered_set<uint32_t> seen;
    std::vector<size_t> repair;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].id == 0 || !seen.insert(records[i].id).second) repair.push_back(i);
    for (size_t i : repair) records[i].id = NewUniqueId();
    // The map may still list the ids from before the repair.
    Reindex();
    return !repair.empty();
}

// Counts record and resource data only, without header, lists, AppInfo or SortInfo. The sum is
// capped at UINT32_MAX rather than wrapped.
uint32_t HandheldDatabase::DataBytes() const {
    uint64_t sum = 0;
    for (const HandheldRecord& r : records) sum += r.data.size();
    for (const HandheldResource& r : resources) sum += r.data.size();
    return static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
}

// The former contents are dropped first, so a failure leaves db emptied or partly filled, not as
// it was.
bool HandheldDatabase::Decode(std::span<const uint8_t> file, std::string& error) {
    records.clear();
    resources.clear();
    Reindex();
    appInfo.clear();
    sortInfo.clear();
    // The header is parsed through a second span, as the offsets used later count from the start
    // of file.
    std::span<const uint8_t> in = file;
    if (!header.DecodeFrom(in, error)) return false;
    if (!IsResource()) return DecodeRecords(file, *this, error);
    hasAppInfo = header.appInfoOffset != 0;
    hasSortInfo = header.sortInfoOffset != 0;
    return DecodeResources(file, *this, error);
}

// Lays out header, entry list, filler, AppInfo, SortInfo and then the data, with at as the next
// free offset. The header is changed in a copy, so the object keeps its own.
std::vector<uint8_t> HandheldDatabase::Encode() const {
    const size_t n = Count();
    const size_t entrySize = IsResource() ? kResourceEntrySize : pdbformat::kEntrySize;
    size_t at = pdbformat::kHeaderSize + entrySize * n + pdbformat::kFillerSize;
    pdbformat::Header h = header;
    h.recordCount = static_cast<uint16_t>(n);
    h.nextRecordListId = 0;
    // A block that is present but empty still gets a nonzero offset, the same as the next piece's,
    // which keeps it apart from an absent one.
    h.appInfoOffset = hasAppInfo ? static_cast<uint32_t>(at) : 0;
    at += hasAppInfo ? appInfo.size() : 0;
    h.sortInfoOffset = hasSortInfo ? static_cast<uint32_t>(at) : 0;
    at += hasSortInfo ? sortInfo.size() : 0;
    // The buffer starts zeroed, so the filler needs no write. From here at is the start of the
    // data.
    std::vector<uint8_t> out(at + DataBytes());
    h.EncodeTo(out.data());
    if (hasAppInfo) std::copy(appInfo.begin(), appInfo.end(), out.begin() + h.appInfoOffset);
    if (hasSortInfo) std::copy(sortInfo.begin(), sortInfo.end(), out.begin() + h.sortInfoOffset);
    uint8_t* entry = out.data() + pdbformat::kHeaderSize;
    // Returns the offset from before the advance. From 0x100, pieces of 32 and 16 bytes get 0x100
    // and 0x120.
    auto place = [&](const std::vector<uint8_t>& data) {
        std::copy(data.begin(), data.end(), out.begin() + static_cast<ptrdiff_t>(at));
        const auto offset = static_cast<uint32_t>(at);
        at += data.size();
        return offset;
    };
    for (const HandheldRecord& r : records) {
        pdbformat::Entry{place(r.data), FileAttributes(r.flags, r.category), r.id}.EncodeTo(entry);
        entry += pdbformat::kEntrySize;
    }
    for (const HandheldResource& r : resources) {
        StoreBig32(entry, r.type);
        StoreBig16(entry + 4, r.id);
        StoreBig32(entry + 6, place(r.data));
        entry += kResourceEntrySize;
    }
    return out;
}

// A failed read leaves db untouched, while a failed decode has already cleared it. Both errors
// start with the path.
bool LoadHandheldDatabase(const std::string& path, HandheldDatabase& db, std::string& error) {
    std::string bytes;
    if (const int err = AtomicFile::Read(path, bytes); err != 0) {
        error = path + ": " + std::strerror(err);
        return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (db.Decode({data, bytes.size()}, error)) return true;
    error = path + ": " + error;
    return false;
}

void SaveHandheldDatabase(const std::string& path, const HandheldDatabase& db) {
    AtomicFile::Write(path, db.Encode());
}

// The first character takes the highest byte: "appl" gives 0x6170706C. Short text is filled with
// zero bytes, so "ab" gives 0x61620000, and bytes after the fourth are ignored. The cast to
// uint8_t stops bytes from 0x80 up from being sign-extended over the others.
uint32_t FourCharCode(const std::string& text) {
    const std::string bytes = AnsiCodePage::Encode(text);
    uint32_t code = 0;
    for (size_t k = 0; k < 4; ++k)
        code = (code << 8) | (k < bytes.size() ? static_cast<uint8_t>(bytes[k]) : 0);
    return code;
}

// Big-endian storing puts the highest byte first, the reverse of the shifts in FourCharCode.
std::string FourCharText(uint32_t code) {
    uint8_t bytes[4];
    StoreBig32(bytes, code);
    return pdbformat::DecodeText(bytes, 4);
}

}  // namespace brisvel::handheld
