// Encodes and decodes the header and record entries of a PDB file and derives, with every offset
// checked against the file, the sizes of its records and blocks.
#include "pdb/PDBFormat.h"

#include <algorithm>
#include <cstdio>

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

Header Header::DecodeFrom(const uint8_t* in) {
    Header h;
    h.name = DecodeText(in + kNameAt, kNameSize);
    h.attributes = byteorder::LoadBig16(in + kAttributesAt);
    h.version = byteorder::LoadBig16(in + kVersionAt);
    h.creationDate = byteorder::LoadBig32(in + kCreationDateAt);
    h.modificationDate = byteorder::LoadBig32(in + kModificationDateAt);
    h.backupDate = byteorder::LoadBig32(in + kBackupDateAt);
    h.modificationNumber = byteorder::LoadBig32(in + kModificationNumberAt);
    h.appInfoOffset = byteorder::LoadBig32(in + kAppInfoOffsetAt);
    h.sortInfoOffset = byteorder::LoadBig32(in + kSortInfoOffsetAt);
    h.type = DecodeText(in + kTypeAt, kIdSize);
    h.creator = DecodeText(in + kCreatorAt, kIdSize);
    h.uniqueIdSeed = byteorder::LoadBig32(in + kUniqueIdSeedAt);
    h.nextRecordListId = byteorder::LoadBig32(in + kNextRecordListIdAt);
    h.recordCount = byteorder::LoadBig16(in + kRecordCountAt);
    return h;
}

void Entry::EncodeTo(uint8_t* out) const {
    byteorder::StoreBig32(out, offset);
    out[4] = attributes;
    byteorder::StoreBig24(out + 5, uniqueId);
}

int64_t ListEnd(const uint8_t* headerBytes) {
    return kHeaderSize + int64_t{kEntrySize} * byteorder::LoadBig16(headerBytes + kRecordCountAt);
}

namespace {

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

// The size of a block from its offset to the next piece's offset (or the end of the file).
bool BlockSize(const std::string& what, uint32_t offset, int64_t next, const std::string& nextName,
               uint32_t& size, std::string& error) {
    if (next < offset) {
        error = OrderError(what, offset, nextName, next);
        return false;
    }
    size = static_cast<uint32_t>(next - offset);
    return true;
}

}  // namespace

std::string OffsetError(const std::string& what, uint32_t offset, int64_t listEnd, int64_t fileSize,
                        const std::string& listName) {
    if (offset < listEnd)
        return what + ": offset " + Hex(offset) + " lies inside the header or " + listName +
               " (which end at " + Hex(listEnd) + ")";
    return what + ": offset " + Hex(offset) + " beyond end of file (" + Hex(fileSize) + ")";
}

bool DecodeLayout(const std::vector<uint8_t>& prefix, int64_t fileSize, Layout& layout,
                  std::string& error) {
    if (fileSize < kHeaderSize || static_cast<int64_t>(prefix.size()) < kHeaderSize) {
        error = "header: the file holds " + std::to_string(fileSize) + " bytes, fewer than the " +
                std::to_string(kHeaderSize) + " of a header";
        return false;
    }
    Layout out;
    out.header = Header::DecodeFrom(prefix.data());
    const Header& h = out.header;
    if (h.attributes & kResourceDatabaseAttribute) {
        error = "header: attributes " + Hex(h.attributes) +
                " mark a resource database; only record databases are read";
        return false;
    }
    const int64_t listEnd = ListEnd(prefix.data());
    if (listEnd > fileSize || listEnd > static_cast<int64_t>(prefix.size())) {
        error = "record list: " + std::to_string(h.recordCount) + " entries end at " +
                Hex(listEnd) + ", beyond end of file (" + Hex(fileSize) + ")";
        return false;
    }

    const size_t n = h.recordCount;
    out.list = prefix.data() + kHeaderSize;
    out.count = n;
    out.fileSize = fileSize;
    // One pass: a start outside the file is reported before any pair of offsets out of order,
    // so the first such pair is only remembered until every start has been checked.
    size_t firstDescending = n;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t offset = byteorder::LoadBig32(out.list + kEntrySize * i);
        if (!CheckStart(offset, listEnd, fileSize)) {
            error = OffsetError(RecordName(i), offset, listEnd, fileSize);
            return false;
        }
        const int64_t next =
            i + 1 == n ? fileSize : byteorder::LoadBig32(out.list + kEntrySize * (i + 1));
        if (next < offset && firstDescending == n) firstDescending = i;
    }
    if (firstDescending < n) {
        const size_t i = firstDescending;
        const bool last = i + 1 == n;
        const int64_t next = last ? fileSize : out.EntryAt(i + 1).offset;
        error = OrderError(RecordName(i), out.EntryAt(i).offset,
                           last ? std::string("the end of the file") : RecordName(i + 1), next);
        return false;
    }

    const int64_t firstRecord = n > 0 ? out.EntryAt(0).offset : fileSize;
    const std::string firstName = n > 0 ? "record 1" : "the end of the file";
    if (h.appInfoOffset != 0) {
        if (!CheckStart(h.appInfoOffset, listEnd, fileSize)) {
            error = OffsetError("AppInfo", h.appInfoOffset, listEnd, fileSize);
            return false;
        }
        out.appInfo.offset = h.appInfoOffset;
        const bool sorted = h.sortInfoOffset != 0;
        if (!BlockSize("AppInfo", h.appInfoOffset, sorted ? h.sortInfoOffset : firstRecord,
                       sorted ? std::string("the SortInfo block") : firstName, out.appInfo.size,
                       error))
            return false;
    }
    if (h.sortInfoOffset != 0) {
        if (!CheckStart(h.sortInfoOffset, listEnd, fileSize)) {
            error = OffsetError("SortInfo", h.sortInfoOffset, listEnd, fileSize);
            return false;
        }
        out.sortInfo.offset = h.sortInfoOffset;
        if (!BlockSize("SortInfo", h.sortInfoOffset, firstRecord, firstName, out.sortInfo.size,
                       error))
            return false;
    }
    layout = std::move(out);
    return true;
}

}  // namespace brisvel::pdbformat
