// CHashTable: a chained hash table from text keys to values. Its entries live in one growable
// node array with a free list, so adding and removing entries allocates nothing except when the
// node array has to grow. The sync index keeps its key map in one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brisvel/Export.h"
#include "brisvel/Variant.h"

namespace brisvel {

class BRISVEL_EXPORT CHashTable {
  public:
    static constexpr int32_t kDefaultHashSize = 1024;
    static constexpr int32_t kDefaultListSize = 2048;
    static constexpr int32_t kDefaultChunkSize = 1024;

    CHashTable();
    ~CHashTable();
    CHashTable(const CHashTable& other);
    CHashTable& operator=(const CHashTable& other);
    CHashTable(CHashTable&& other) noexcept;
    CHashTable& operator=(CHashTable&& other) noexcept;

    // Keys compared without regard to case: every key is upper-cased before it is hashed,
    // compared or stored. Setting it while the table holds entries raises error 1001.
    bool IgnoreCase() const;
    void IgnoreCase(bool value);

    // Discards every entry and rebuilds the table with HashSize buckets and ListSize free nodes,
    // growing by ChunkSize nodes whenever no free node is left. ListSize and ChunkSize of 0 or
    // below keep the current ones; a HashSize below 1 raises error 9.
    void SetSize(int32_t HashSize, int32_t ListSize = 0, int32_t ChunkSize = 0);
    // SetSize with the current sizes.
    void RemoveAll();
    // Makes room now for `entries` more entries than the table holds, so that adding them does
    // not grow it a chunk at a time; keeps every entry. 0 or below changes nothing.
    void Reserve(int32_t entries);
    // The same, and room for `keyBytes` more bytes of keys.
    void Reserve(int32_t entries, size_t keyBytes);

    bool Exists(std::string_view key) const;
    // Adds an entry; a key already present raises error 457.
    void Add(std::string_view key, Variant value);
    // An entry of AddMissing: the length of its key (in bytes) and its number.
    struct PackedEntry {
        uint32_t keyLength;
        int32_t value;
    };
    // Adds each entry, in the order given, whose key the table does not hold yet (nor an earlier
    // entry of the list), with its number as the value; an empty key is passed over. The keys lie
    // back to back in `keys`: the first entry's key is its first keyLength bytes, the next entry's
    // the bytes after them, and so on. The same as Add entry by entry with the duplicates
    // skipped, only faster for many entries. Lengths that pass the end of `keys` raise error 5
    // and change nothing. Returns the number added.
    int32_t AddMissing(std::string_view keys, std::span<const PackedEntry> entries);
    // The key's value, or an empty value for an absent key (which is not added). The reference
    // stays valid until the table is next changed. (A number is held without a Variant until
    // Item is first asked for it, so this may change how the table holds it: the table is for
    // one thread at a time, readers included.)
    const Variant& Item(std::string_view key) const;
    // The key's value as a signed 32-bit number (Variant::ToLong of a value of another kind), or
    // nothing for an absent key; unlike Item, it never makes a Variant for a number.
    std::optional<int32_t> LongItem(std::string_view key) const;
    // Stores the value (an object reference is a Variant holding an ObjectPtr), adding the entry
    // when the key is absent.
    void Item(std::string_view key, Variant value);
    // Removes the entry; an absent key raises error 5.
    void Remove(std::string_view key);

    int32_t Count() const;
    // The bytes of all the keys the table holds (as it holds them).
    size_t KeyBytes() const;
    // Keys and values bucket by bucket, and in each bucket in the order they were added.
    std::vector<std::string> Keys() const;
    std::vector<Variant> Values() const;
    // Calls `visit` with each key and its value in the order of Keys, copying neither; the table
    // must not change until it returns.
    void ForEach(
        const std::function<void(std::string_view key, const Variant& value)>& visit) const;

    // ForEach with each value as a signed 32-bit number (Variant::ToLong of a value of another
    // kind), without making a Variant for a number.
    void ForEachLong(const std::function<void(std::string_view key, int32_t value)>& visit) const;

    int32_t HashSize() const;
    int32_t ListSize() const;
    int32_t ChunkSize() const;
    // The nodes there is room for (made or not), and the node the next new entry takes (0 when
    // there is no room left: the next add grows the table by ChunkSize).
    int32_t NodeCapacity() const;
    int32_t FreeHead() const;

    // The hash of a key (already upper-cased when the table ignores case): its characters as
    // Windows-1252 codes, four to a 32-bit word with the first as the least significant byte,
    // all words XORed.
    static uint32_t Hash(std::string_view key);

  private:
    // The buckets, the node array and the lookup index, kept out of the SDK's view.
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brisvel
