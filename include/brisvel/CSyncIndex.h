// CSyncIndex: a conduit's memory of which PDB record holds which of its own rows, from one sync to
// the next: a table from the conduit's primary key (text, compared without regard to case) to the
// record's unique id, one per database and per device, kept on the PC in a PDB file of its own,
// <IndexFolder>/<device>/<database>.si.pdb. A conduit gets it from PDBDatabase::SyncIndex.
//
// Duplicate keys, missing keys, undecodable records and a missing file are passed over. An index
// file that exists but cannot be opened, locked, read or decoded raises brisvel::Error naming the
// file and the reason from every member that loads (an index read as empty would double every
// record), and so does a save that fails. The index loads itself on first use and saves itself
// when it is closed, when its database is closed, and when it is destroyed (which reports
// nothing). While its database's save has failed it writes nothing (HoldBack).
//
// Index file: creator "BVL1", type "INDX" when created, written for dftWindows. Each record:
//   | offset | size   | field                                                               |
//   | 0      | 4      | the unique id, signed 32-bit, least significant byte first          |
//   | 4      | 1 or 3 | key length: one byte below 255, else 255 and a 16-bit length (LSB)  |
//   | 5 or 7 | length | the key (upper case) in the ANSI code page                          |
//   | last   | 1      | 0                                                                   |
// Two extensions mark themselves in the record's category, so files without them read as above:
//   category bit 1: the record holds several entries back to back (id, length, key, ...) before
//                   the final 0; used when the table has more keys than a PDB file has records;
//   category bit 2: the keys of the record are UTF-8 (keys the ANSI code page cannot hold).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brisvel/Export.h"
#include "brisvel/PDBSyncIndexLink.h"
#include "brisvel/Variant.h"

namespace brisvel {

class IPCFile;

class BRISVEL_EXPORT CSyncIndex : public Object,
                                  public PDBSyncIndexLink,
                                  public std::enable_shared_from_this<CSyncIndex> {
  public:
    // Category bits (the low bits of the attribute byte) of the index file's records.
    static constexpr int16_t kSeveralEntries = 1;
    static constexpr int16_t kUtf8Keys = 2;

    // Takes the device name of the sync run in progress (the user's name when none is).
    CSyncIndex();
    // Saves the index when it changed (and is not held back); errors are passed over.
    ~CSyncIndex() override;
    CSyncIndex(const CSyncIndex&) = delete;
    CSyncIndex& operator=(const CSyncIndex&) = delete;

    // ---- the conduit's members
    // The id stored for the key, 0 when none.
    int32_t UniqueId(const std::string& PrimaryKey);
    // A value other than 0 stores it (replacing or adding); 0 removes the key.
    void UniqueId(const std::string& PrimaryKey, int32_t value);
    // Removes the key; an absent key is passed over.
    void Remove(const std::string& PrimaryKey);
    // Writes the index file when the table changed; raises when that fails, or when the table
    // changed while the database's save failed (HoldBack).
    void CloseIndex() override;
    // True when an index file was found when the index was loaded (or was since written).
    bool SyncIndexExists();
    // True when the table differs from the file.
    bool Changed() const;
    // Adds a key that is not yet present with a non-zero id; anything else changes nothing. A key
    // longer than the file holds (32 767 bytes in UTF-8, upper-cased) raises error 5 here and
    // from UniqueId (set), so that it is never taken and then lost at the save.
    void Add(const std::string& PrimaryKey, int32_t UniqueId);
    // Empties the table (before the first load: deletes the file, as Reset does).
    void Clear();
    // The keys the table holds (upper case), in the order they are written to the file.
    std::vector<std::string> Keys();

    // ---- members of the program's own classes
    const std::string& DatabaseName() const;
    void DatabaseName(const std::string& value) override;
    const std::string& IndexFolder() const;
    void IndexFolder(const std::string& value) override;
    // The device name taken when the index was made, and the full name of the index file.
    const std::string& DeviceName() const;
    std::string IndexFileName() const;
    // Reads the file now, in place of what the table held.
    void Load();
    // Deletes the index file and leaves the index loaded, empty and changed.
    void Reset() override;
    std::shared_ptr<CSyncIndex> SyncIndexObject() override { return shared_from_this(); }
    void HoldBack(bool held) override;
    bool HeldBack() const;

    // The maker of the index file's file object (a cFileIO when none is set): tests and the
    // fuzz target give the index files of their own. Takes effect before the first load.
    using FileMaker = std::function<std::shared_ptr<IPCFile>()>;
    void IndexFileMaker(FileMaker maker);

  private:
    void EnsureLoaded();
    void Save();

    // The table, the names and the index database behind it, kept out of the SDK's view.
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brisvel
