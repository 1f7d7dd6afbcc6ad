// The byte layout of a PDB file and its codec: the 78-byte header, the 8-byte record entries, and
// the checked derivation of record and block sizes from neighbouring offsets. Every number is
// unsigned and stored most significant byte first.
//
// Header, kHeaderSize bytes at offset 0:
//
//   offset  size  field
//   ------  ----  ------------------------------------------------------------------------------
//        0    32  database name, zero-padded; written with at most 31 characters and always a
//                 terminator, read also without one when 32 characters long
//       32     2  database attributes (0x0001 marks a resource database, which this reader refuses)
//       34     2  version
//       36     4  creation date, Palm seconds (since 1904-01-01)
//       40     4  modification date, Palm seconds
//       44     4  last backup date, Palm seconds
//       48     4  modification number
//       52     4  offset of the AppInfo block, 0 when there is none
//       56     4  offset of the SortInfo block, 0 when there is none
//       60     4  database type, 4 characters
//       64     4  creator id, 4 characters
//       68     4  unique id seed
//       72     4  next record list id; always 0 in a file (readers on the handheld side check it)
//       76     2  number of records
//
// Record entry, kEntrySize bytes each, directly after the header, in record order:
//
//   offset  size  field
//   ------  ----  ------------------------------------------------------------------------------
//        0     4  offset of the record's data in the file
//        4     1  attribute byte: flag bits in the high nibble, category in the low nibble
//        5     3  unique id, 0 to 16 777 215
//
// A file written by this engine then holds two filler bytes, the AppInfo block, the SortInfo
// block and the records' data, each directly after the previous piece; an empty database is the
// header and the filler, 80 bytes. Other writers may leave the filler out or fill it with
// anything; the reader accepts both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brisvel::pdbformat {

constexpr int32_t kHeaderSize = 78;
constexpr int32_t kNameSize = 32;
// The longest name written: the field keeps room for its terminator.
constexpr int32_t kMaxNameLength = kNameSize - 1;
constexpr int32_t kIdSize = 4;  // database type and creator id
constexpr int32_t kEntrySize = 8;
constexpr int32_t kFillerSize = 2;
// The place an AppInfo or SortInfo block takes in a file meant for a Palm (DatabaseFor 0 and 1).
constexpr int32_t kPalmBlockPlace = 512;
constexpr int64_t kMaxUniqueId = 0xFFFFFF;
constexpr int32_t kMaxAttributes = 0xFF;
// The record count is composed as a signed 16-bit value.
constexpr int32_t kMaxSavedRecords = 32767;
// Raises error 6 for a database of `records` records, more than a file holds.
[[noreturn]] void RaiseRecordLimit(const std::string& source, int64_t records);
constexpr uint16_t kResourceDatabaseAttribute = 0x0001;

// Field offsets inside the header.
constexpr int32_t kNameAt = 0;
constexpr int32_t kAttributesAt = 32;
constexpr int32_t kVersionAt = 34;
constexpr int32_t kCreationDateAt = 36;
constexpr int32_t kModificationDateAt = 40;
constexpr int32_t kBackupDateAt = 44;
constexpr int32_t kModificationNumberAt = 48;
constexpr int32_t kAppInfoOffsetAt = 52;
constexpr int32_t kSortInfoOffsetAt = 56;
constexpr int32_t kTypeAt = 60;
constexpr int32_t kCreatorAt = 64;
constexpr int32_t kUniqueIdSeedAt = 68;
constexpr int32_t kNextRecordListIdAt = 72;
constexpr int32_t kRecordCountAt = 76;

// A text field: ANSI codes, cut or zero-padded to the width; read up to the first zero byte.
void EncodeText(uint8_t* out, int32_t width, const std::string& text);
std::string DecodeText(const uint8_t* in, int32_t width);
// The name as the header holds it: in the code page and cut to `length` characters.
std::string HeaderName(const std::string& name, int32_t length = kMaxNameLength);
// True when `read`, a name read from a header, is what the header holds of the longer or
// not-quite-encodable `name`: cut with a terminator, or to the whole field as earlier writers did.
bool IsHeaderFormOf(const std::string& read, const std::string& name);

struct Header {
    std::string name;
    uint16_t attributes = 0;
    uint16_t version = 0;
    uint32_t creationDate = 0;
    uint32_t modificationDate = 0;
    uint32_t backupDate = 0;
    uint32_t modificationNumber = 0;
    uint32_t appInfoOffset = 0;
    uint32_t sortInfoOffset = 0;
    std::string type;
    std::string creator;
    uint32_t uniqueIdSeed = 0;
    uint32_t nextRecordListId = 0;
    uint16_t recordCount = 0;

    // Writes kHeaderSize bytes.
    void EncodeTo(uint8_t* out) const;
    // Reads the header from the front of `in` and advances `in` past it. False, with a message
    // naming the header, when `in` holds fewer than kHeaderSize bytes; nothing changes then.
    bool DecodeFrom(std::span<const uint8_t>& in, std::string& error);
};

struct Entry {
    uint32_t offset = 0;
    uint8_t attributes = 0;
    uint32_t uniqueId = 0;

    // Writes kEntrySize bytes.
    void EncodeTo(uint8_t* out) const;
    // Reads an entry from the front of `in` and advances `in` past it. False, with a message
    // naming the entry, when `in` holds fewer than kEntrySize bytes; nothing changes then.
    bool DecodeFrom(std::span<const uint8_t>& in, std::string& error);
};

// Where a piece of the file lies.
struct Extent {
    uint32_t offset = 0;
    uint32_t size = 0;
};

// What the reader learns from the header and the record list, every offset and size checked.
// The entries are decoded where they lie, in the bytes given to DecodeLayout, which must outlive
// the layout.
struct Layout {
    Header header;
    std::span<const uint8_t> list;  // the count entries, whole
    size_t count = 0;
    int64_t fileSize = 0;
    Extent appInfo;  // size 0 and offset 0 when there is none
    Extent sortInfo;

    // The entry of record i, 0 <= i < count.
    Entry EntryAt(size_t i) const;
    // From the record's offset to the next record's, or to the end of the file for the last.
    uint32_t RecordSize(size_t i) const {
        const int64_t next = i + 1 == count ? fileSize : int64_t{EntryAt(i + 1).offset};
        return static_cast<uint32_t>(next - EntryAt(i).offset);
    }
};

// The bytes a caller must supply to decode the header and the record list of a file whose header
// is `headerBytes` (at least kHeaderSize bytes).
int64_t ListEnd(const uint8_t* headerBytes);

// Decodes the header and checks the record list from `prefix` (the first ListEnd bytes of the
// file, or fewer when the file is shorter) for a file of `fileSize` bytes, and derives the size of
// every block from its neighbours' offsets (the layout's RecordSize gives the records'). False with
// a message naming the field that failed when the file is shorter than a header, the header marks
// a resource database, the list does not fit, or a record or block would start inside the header
// or list, end past the end of the file, or have a negative size.
bool DecodeLayout(const std::vector<uint8_t>& prefix, int64_t fileSize, Layout& layout,
                  std::string& error);

// "0x1F4"
std::string Hex(uint64_t value);
// The error of a record's or block's offset outside the file or inside the header and the list
// before the data ("record 3: offset 0x1F4 beyond end of file (0x1A0)").
std::string OffsetError(const std::string& what, uint32_t offset, int64_t listEnd, int64_t fileSize,
                        const std::string& listName = "record list");

}  // namespace brisvel::pdbformat
