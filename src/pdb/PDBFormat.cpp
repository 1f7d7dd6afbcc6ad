// Encodes and decodes the header and record entries of a PDB file and derives, with every offset
// checked against the file, the sizes of its records and blocks.
#include "pdb/PDBFormat.h"

#include <algorithm>
#include <cstdio>

#include "brisvel/ByteOrder.h"
#include "brisvel/Error.h"
#include "common/Text.h"
#include "encoding/AnsiCodePage.h"

namespace brisvel::pdbformat {

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

void EncodeText(uint8_t* out, int32_t width, const std::string& text) {
    const std::u32string chars = DecodeUtf8(text);
    for (int32_t k = 0; k < width; ++k)
        out[k] = k < static_cast<int32_t>(chars.size()) ? AnsiCodePage::FromCodePoint(chars[k]) : 0;
}

// The bytes are read through the same code page they are written with, so that a name survives
// a read and a save unchanged.
std::string DecodeText(const uint8_t* in, int32_t width) {
    std::string text;
    for (int32_t k = 0; k < width && in[k] != 0; ++k)
        AppendUtf8(text, AnsiCodePage::ToCodePoint(in[k]));
    return text;
}

std::string HeaderName(const std::string& name, int32_t length) {
    uint8_t field[kNameSize] = {};
    EncodeText(field, std::min(length, kNameSize), name);
    return DecodeText(field, kNameSize);
}

bool IsHeaderFormOf(const std::string& read, const std::string& name) {
    return read != name && (read == HeaderName(name) || read == HeaderName(name, kNameSize));
}

void Header::EncodeTo(uint8_t* out) const {
    EncodeText(out + kNameAt, kMaxNameLength, name);
    out[kNameAt + kMaxNameLength] = 0;
    byteorder::StoreBig16(out + kAttributesAt, attributes);
    byteorder::StoreBig16(out + kVersionAt, version);
    byteorder::StoreBig32(out + kCreationDateAt, creationDate);
    byteorder::StoreBig32(out + kModificationDateAt, modificationDate);
    byteorder::StoreBig32(out + kBackupDateAt, backupDate);
    byteorder::StoreBig32(out + kModificationNumberAt, modificationNumber);
    byteorder::StoreBig32(out + kAppInfoOffsetAt, appInfoOffset);
    byteorder::StoreBig32(out + kSortInfoOffsetAt, sortInfoOffset);
    EncodeText(out + kTypeAt, kIdSize, type);
    EncodeText(out + kCreatorAt, kIdSize, creator);
    byteorder::StoreBig32(out + kUniqueIdSeedAt, uniqueIdSeed);
    byteorder::StoreBig32(out + kNextRecordListIdAt, nextRecordListId);
    byteorder::StoreBig16(out + kRecordCountAt, recordCount);
}

bool Header::DecodeFrom(std::span<const uint8_t>& in, std::string& error) {
    if (in.size() < kHeaderSize) {
        error = "header: " + std::to_string(in.size()) + " bytes, fewer than the " +
                std::to_string(kHeaderSize) + " of a header";
        return false;
    }
    const uint8_t* p = in.data();
    name = DecodeText(p + kNameAt, kNameSize);
    attributes = byteorder::LoadBig16(p + kAttributesAt);
    version = byteorder::LoadBig16(p + kVersionAt);
    creationDate = byteorder::LoadBig32(p + kCreationDateAt);
    modificationDate = byteorder::LoadBig32(p + kModificationDateAt);
    backupDate = byteorder::LoadBig32(p + kBackupDateAt);
    modificationNumber = byteorder::LoadBig32(p + kModificationNumberAt);
    appInfoOffset = byteorder::LoadBig32(p + kAppInfoOffsetAt);
    sortInfoOffset = byteorder::LoadBig32(p + kSortInfoOffsetAt);
    type = DecodeText(p + kTypeAt, kIdSize);
    creator = DecodeText(p + kCreatorAt, kIdSize);
    uniqueIdSeed = byteorder::LoadBig32(p + kUniqueIdSeedAt);
    nextRecordListId = byteorder::LoadBig32(p + kNextRecordListIdAt);
    recordCount = byteorder::LoadBig16(p + kRecordCountAt);
    in = in.subspan(kHeaderSize);
    return true;
}

void Entry::EncodeTo(uint8_t* out) const {
    byteorder::StoreBig32(out, offset);
    out[4] = attributes;
    byteorder::StoreBig24(out + 5, uniqueId);
}

namespace {
// The entry at `at`, whose kEntrySize bytes the caller has in hand.
Entry EntryOf(const uint8_t* at) {
    return Entry{byteorder::LoadBig32(at), at[4], byteorder::LoadBig24(at + 5)};
}

}  // namespace

bool Entry::DecodeFrom(std::span<const uint8_t>& in, std::string& error) {
    if (in.size() < kEntrySize) {
        error = "record entry: " + std::to_string(in.size()) + " bytes, fewer than the " +
                std::to_string(kEntrySize) + " of an entry";
        return false;
    }
    *this = EntryOf(in.data());
    in = in.subspan(kEntrySize);
    return true;
}

Entry Layout::EntryAt(size_t i) const {
    // DecodeLayout took the list whole, and its count with it: every entry lies inside.
    return EntryOf(list.data() + kEntrySize * i);
}

namespace {

// The end of a record list of `count` entries after the header.
int64_t EndOfList(size_t count) {
    return kHeaderSize + int64_t{kEntrySize} * static_cast<int64_t>(count);
}

// Names of the pieces in messages, made only when something failed.
std::string RecordName(size_t i) {
    return "record " + std::to_string(i + 1);
}

// An offset of a record or block: at or after the end of the record list, at most the file size.
bool CheckStart(uint32_t offset, int64_t listEnd, int64_t fileSize) {
    return offset >= listEnd && offset <= fileSize;
}

std::string OrderError(const std::string& what, uint32_t offset, const std::string& nextName,
                       int64_t next) {
    return what + ": offset " + Hex(offset) + " lies after " + nextName + " at " + Hex(next) +
           " (offsets descend)";
}

// The record list after the header, whose count it gives: it must lie whole in the file and in
// `in`, and every record must start inside the file after the list and at or after the record
// before it. A start outside the file is reported before any pair of offsets out of order.
bool DecodeRecordList(std::span<const uint8_t> in, Layout& out, std::string& error) {
    const size_t n = out.header.recordCount;
    const int64_t listEnd = EndOfList(n);
    if (listEnd > out.fileSize || in.size() < kEntrySize * n) {
        error = "record list: " + std::to_string(n) + " entries end at " + Hex(listEnd) +
                ", beyond end of file (" + Hex(out.fileSize) + ")";
        return false;
    }
    out.list = in.first(kEntrySize * n);
    out.count = n;
    std::string orderError;
    Entry entry, previous;
    for (size_t i = 0; i < n; ++i, previous = entry) {
        if (!entry.DecodeFrom(in, error)) return false;
        if (!CheckStart(entry.offset, listEnd, out.fileSize)) {
            error = OffsetError(RecordName(i), entry.offset, listEnd, out.fileSize);
            return false;
        }
        if (i > 0 && entry.offset < previous.offset && orderError.empty())
            orderError =
                OrderError(RecordName(i - 1), previous.offset, RecordName(i), entry.offset);
    }
    if (orderError.empty()) return true;
    error = orderError;
    return false;
}

// The AppInfo and SortInfo blocks, each absent at offset 0: a block must start inside the file
// after the list, and runs to the next piece (the SortInfo block, else the first record, else the
// end of the file), which must not lie before it.
bool DecodeBlocks(Layout& out, std::string& error) {
    const int64_t listEnd = EndOfList(out.count);
    auto block = [&](const char* what, uint32_t offset, int64_t next, const std::string& nextName,
                     Extent& extent) {
        if (offset == 0) return true;
        if (!CheckStart(offset, listEnd, out.fileSize)) {
            error = OffsetError(what, offset, listEnd, out.fileSize);
            return false;
        }
        if (next < offset) {
            error = OrderError(what, offset, nextName, next);
            return false;
        }
        extent = {offset, static_cast<uint32_t>(next - offset)};
        return true;
    };
    const Header& h = out.header;
    const int64_t firstRecord = out.count > 0 ? out.EntryAt(0).offset : out.fileSize;
    const std::string firstName = out.count > 0 ? "record 1" : "the end of the file";
    const bool sorted = h.sortInfoOffset != 0;
    return block("AppInfo", h.appInfoOffset, sorted ? h.sortInfoOffset : firstRecord,
                 sorted ? "the SortInfo block" : firstName, out.appInfo) &&
           block("SortInfo", h.sortInfoOffset, firstRecord, firstName, out.sortInfo);
}

}  // namespace

int64_t ListEnd(const uint8_t* headerBytes) {
    return EndOfList(byteorder::LoadBig16(headerBytes + kRecordCountAt));
}

std::string OffsetError(const std::string& what, uint32_t offset, int64_t listEnd, int64_t fileSize,
                        const std::string& listName) {
    if (offset < listEnd)
        return what + ": offset " + Hex(offset) + " lies inside the header or " + listName +
               " (which end at " + Hex(listEnd) + ")";
    return what + ": offset " + Hex(offset) + " beyond end of file (" + Hex(fileSize) + ")";
}

bool DecodeLayout(const std::vector<uint8_t>& prefix, int64_t fileSize, Layout& layout,
                  std::string& error) {
    if (fileSize < kHeaderSize) {
        error = "header: the file holds " + std::to_string(fileSize) + " bytes, fewer than the " +
                std::to_string(kHeaderSize) + " of a header";
        return false;
    }
    Layout out;
    out.fileSize = fileSize;
    std::span<const uint8_t> in(prefix);
    if (!out.header.DecodeFrom(in, error)) return false;
    if (out.header.attributes & kResourceDatabaseAttribute) {
        error = "header: attributes " + Hex(out.header.attributes) +
                " mark a resource database; only record databases are read";
        return false;
    }
    if (!DecodeRecordList(in, out, error) || !DecodeBlocks(out, error)) return false;
    layout = std::move(out);
    return true;
}

void RaiseRecordLimit(const std::string& source, int64_t records) {
    Raise(errOverflow, source,
          std::to_string(records) + " records: a file holds at most " +
              std::to_string(kMaxSavedRecords));
}

}  // namespace brisvel::pdbformat
