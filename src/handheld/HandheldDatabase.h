// HandheldDatabase: one database of the simulated handheld in memory, as the handheld keeps it
// while it is open: the header's fields, the AppInfo and SortInfo blocks, and either records
// (unique id, flags, category, bytes) or resources (type, id, bytes). It is read from a PDB or
// PRC file whole and written back whole through AtomicFile, so a crash leaves the old file or
// the new one.
//
// A resource database (PRC) keeps, after the 78-byte header, kResourceEntrySize bytes per
// resource, then two filler bytes, the blocks and the resources' data:
//
//   offset  size  field
//   ------  ----  ------------------------------------------------------------------------------
//        0     4  resource type, 4 characters
//        4     2  resource id
//        6     4  offset of the resource's data in the file
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdb/PDBFormat.h"

namespace brisvel::handheld {

constexpr int32_t kResourceEntrySize = 10;
// The most records or resources one database holds (the count is stored in 16 bits, read signed).
constexpr size_t kMaxEntries = pdbformat::kMaxSavedRecords;

struct HandheldRecord {
    uint32_t id = 0;       // 1 to pdbformat::kMaxUniqueId
    uint8_t flags = 0;     // dlp::RecordFlag bits (deleted, dirty, busy, secret, archived)
    uint8_t category = 0;  // 0 to 15
    std::vector<uint8_t> data;
};

struct HandheldResource {
    uint32_t type = 0;  // four characters, most significant first
    uint16_t id = 0;
    std::vector<uint8_t> data;
};

// A deque, since a record the handheld gives a new id goes to the front.
using HandheldRecords = std::deque<HandheldRecord>;

struct HandheldDatabase {
    // The header's fields; name, type and creator as the header holds them (UTF-8 of the code
    // page). The offsets and the record count in `header` are derived when the file is written.
    pdbformat::Header header;
    std::vector<uint8_t> appInfo, sortInfo;
    bool hasAppInfo = false, hasSortInfo = false;
    HandheldRecords records;
    std::vector<HandheldResource> resources;

    bool IsResource() const { return header.attributes & pdbformat::kResourceDatabaseAttribute; }
    size_t Count() const { return IsResource() ? resources.size() : records.size(); }
    // The index of the record with that unique id (the first, should several have it); Count()
    // when none has. Found through a table beside the records, which Add keeps; after any other
    // change to `records`, call Reindex.
    size_t IndexOf(uint32_t id);
    // A new record with that id at the front or the end.
    HandheldRecord& Add(uint32_t id, bool front);
    // The records were removed or renumbered: the table is made anew at the next lookup.
    void Reindex() { indexed_ = false; }
    // A unique id no record holds: one past the header's seed, which is kept at the highest id
    // handed out or held, so that ids are never handed out twice while the file lives; 0 when
    // none is left.
    uint32_t NewUniqueId();
    // A record holds the id (written with it): the seed goes past it.
    void NoteId(uint32_t id);
    // Gives a new id to every record whose id is 0 or was held by a record before it (files
    // written elsewhere have them; a handheld never does). True when one was given.
    bool RepairIds();
    // The sum of the records' or resources' sizes.
    uint32_t DataBytes() const;

    // Decodes a whole file; false with a message naming the field that failed.
    bool Decode(std::span<const uint8_t> file, std::string& error);
    std::vector<uint8_t> Encode() const;

  private:
    std::unordered_map<uint32_t, int64_t> positions_;  // id -> its index + front_
    int64_t front_ = 0;                                // falls by one with each record added first
    bool indexed_ = false;
};

// A record's flags and category as a file's attribute byte holds them, and back. The file has no
// room for an archived record's category: it reads back as category 0.
uint8_t FileAttributes(uint8_t flags, uint8_t category);
void SplitFileAttributes(uint8_t attributes, uint8_t& flags, uint8_t& category);

// Reads the file at `path` into `db`; false with a message naming the file and the reason.
bool LoadHandheldDatabase(const std::string& path, HandheldDatabase& db, std::string& error);
// Writes `db` to `path` through AtomicFile; raises brisvel::Error naming the file on failure,
// the old file then left as it was.
void SaveHandheldDatabase(const std::string& path, const HandheldDatabase& db);

// Four characters and the number a request carries for them.
uint32_t FourCharCode(const std::string& text);
std::string FourCharText(uint32_t code);

}  // namespace brisvel::handheld
