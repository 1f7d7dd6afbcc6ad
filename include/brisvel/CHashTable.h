// CHashTable: a chained hash table from text keys to values. Its entries live in one growable
// node array with a free list, so adding and removing entries allocates nothing except when the
// node array has to grow. The sync index keeps its key map in one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "brisvel/Variant.h"

namespace brisvel {

class CHashTable {
  public:
    static constexpr int32_t kDefaultHashSize = 1024;
    static constexpr int32_t kDefaultListSize = 2048;
    static constexpr int32_t kDefaultChunkSize = 1024;

    CHashTable();

    // Keys compared without regard to case: every key is upper-cased before it is hashed,
    // compared or stored. Setting it while the table holds entries raises error 1001.
    bool IgnoreCase() const { return ignoreCase_; }
    void IgnoreCase(bool value);

    // Discards every entry and rebuilds the table with HashSize buckets and ListSize free nodes,
    // growing by ChunkSize nodes whenever no free node is left. ListSize and ChunkSize of 0 or
    // below keep the current ones; a HashSize below 1 raises error 9.
    void SetSize(int32_t HashSize, int32_t ListSize = 0, int32_t ChunkSize = 0);
    // SetSize with the current sizes.
    void RemoveAll();

    bool Exists(std::string_view key) const;
    // Adds an entry; a key already present raises error 457.
    void Add(std::string_view key, Variant value);
    // The key's value, or an empty value for an absent key (which is not added). The reference
    // stays valid until the table is next changed.
    const Variant& Item(std::string_view key) const;
    // Stores the value (an object reference is a Variant holding an ObjectPtr), adding the entry
    // when the key is absent.
    void Item(std::string_view key, Variant value);
    // Removes the entry; an absent key raises error 5.
    void Remove(std::string_view key);

    int32_t Count() const { return count_; }
    // Keys and values bucket by bucket, and in each bucket in the order they were added.
    std::vector<std::string> Keys() const;
    std::vector<Variant> Values() const;

    int32_t HashSize() const { return hashSize_; }
    int32_t ListSize() const { return listSize_; }
    int32_t ChunkSize() const { return chunkSize_; }
    // The highest node index (the nodes made so far) and the first free node (0 when none is left).
    int32_t NodeCapacity() const { return static_cast<int32_t>(nodes_.size()) - 1; }
    int32_t FreeHead() const { return freeHead_; }

    // The hash of a key (already upper-cased when the table ignores case): its characters as
    // Windows-1252 codes, four to a 32-bit word with the first as the least significant byte,
    // all words XORed.
    static uint32_t Hash(std::string_view key);

  private:
    // The buckets chain their nodes in the order they were added (that is the order of Keys);
    // lookups go through a separate open-addressing index of node numbers, because the bucket hash
    // above puts many everyday keys (numbers, "key1".."key999999") into few buckets.
    struct HashNode {
        std::string Key;
        Variant Value;
        uint32_t Hash = 0;    // bucket hash of Key
        uint32_t Lookup = 0;  // index hash of Key
        int32_t Next = 0;     // next node of the bucket or of the free list; 0 at the end
        int32_t Prev = 0;     // previous node of the bucket; 0 for its head
    };
    struct Slot {
        uint32_t lookup;  // index hash of the node's key
        int32_t node;     // 0 for an empty slot
    };

    // The key as the table keeps it: checked, and upper-cased into `upper` when case is ignored.
    std::string_view TableKey(std::string_view key, std::string& upper) const;
    static uint32_t LookupHash(std::string_view key);
    // The slot of the key's node, or the empty slot where the probe for it ended.
    size_t Find(std::string_view key, uint32_t lookup) const;
    CHashTable(int32_t hashSize, int32_t listSize, int32_t chunkSize, bool ignoreCase);
    void Grow(int32_t n);
    void Reindex(size_t slots);
    void AddAt(size_t slot, uint32_t lookup, std::string_view key, Variant value);

    int32_t hashSize_ = kDefaultHashSize;
    int32_t listSize_ = kDefaultListSize;
    int32_t chunkSize_ = kDefaultChunkSize;
    int32_t count_ = 0;
    bool ignoreCase_ = false;
    std::vector<int32_t> heads_;   // first node of each bucket, 0 when empty
    std::vector<int32_t> tails_;   // last node of each bucket
    std::vector<HashNode> nodes_;  // node 0 is never used
    int32_t freeHead_ = 0;
    std::vector<Slot> slots_;  // a power of two, at least twice the nodes made
};

}  // namespace brisvel
