// The hash table: buckets of nodes chained by index through one node array, a free list of the
// unused nodes threaded through the same Next links, and an open-addressing index for lookups.
#include "brisvel/CHashTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "brisvel/ByteOrder.h"
#include "brisvel/Error.h"
#include "common/Text.h"
#include "encoding/AnsiCodePage.h"

namespace brisvel {

namespace {

constexpr const char* kSource = "CHashTable";

// The next code point of a UTF-8 text, read as DecodeUtf8 reads it (a malformed byte is one
// U+FFFD), without building the decoded text.
char32_t NextCodePoint(std::string_view text, size_t& i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    int extra = b >= 0xF8 ? -1 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
        ++i;
        return U'\uFFFD';
    }
    char32_t cp = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) {
        unsigned char c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return U'\uFFFD';
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp > 0x10FFFF) {
        ++i;
        return U'\uFFFD';
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

void CheckKey(std::string_view key) {
    if (key.empty()) Raise(errApplication, kSource, "Invalid key");
}

const Variant kEmptyValue;

// A key that upper-casing leaves as it is, found without converting it (the common case of keys
// read back from an index file, which holds them upper-cased).
bool IsUpperAscii(std::string_view key) {
    size_t i = 0;
    // Eight bytes at once: a byte with its top bit set, or one from 'a' to 'z' (for ASCII bytes,
    // adding 0x1F sets the top bit from 'a' up, adding 0x05 from past 'z' up; no byte carries).
    constexpr uint64_t kOnes = 0x0101010101010101u;
    for (; key.size() - i >= 8; i += 8) {
        uint64_t word;
        std::memcpy(&word, key.data() + i, 8);
        const uint64_t lower = (word + 0x1F * kOnes) & ~(word + 0x05 * kOnes);
        if (((word | lower) & 0x80 * kOnes) != 0) return false;
    }
    for (; i < key.size(); ++i) {
        const char c = key[i];
        if ((c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The two hashes of a key the table keeps: the bucket hash (CHashTable::Hash), whose buckets give
// the order of Keys, and the index hash, which spreads keys over the lookup index.
struct KeyHashes {
    uint32_t bucket;
    uint32_t lookup;
    bool upperAscii;  // the key is ASCII without a lower-case letter (upper-casing keeps it)
};

// The last 1 to 7 bytes of a key as one little-endian word filled with zero bytes, read in at
// most three loads (overlapping ones give the same bytes at the same places).
uint64_t TailWord(const char* p, size_t n) {
    const auto byte = [p](size_t k) { return uint64_t{static_cast<unsigned char>(p[k])}; };
    if (n >= 4) {
        uint32_t first;
        uint32_t last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        return uint64_t{first} | (uint64_t{last} << (8 * (n - 4)));
    }
    return byte(0) | (byte(n / 2) << (8 * (n / 2))) | (byte(n - 1) << (8 * (n - 1)));
}

// Both hashes in one pass over the key, eight bytes at a time. For an ASCII key the bucket hash is
// the XOR of its zero-filled 32-bit words, that is the two halves of the XOR of its 64-bit words;
// any other key takes CHashTable::Hash for it. The index hash mixes every word by multiplication
// and ends with a finalizer, so that the low bits the index uses depend on every byte. Without
// `withBucket` the bucket hash of a non-ASCII key is left out (a lookup needs only the index
// hash).
[[gnu::always_inline]] inline KeyHashes HashesOf(std::string_view key, bool withBucket = true) {
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15u;
    constexpr uint64_t kOnes = 0x0101010101010101u;
    uint64_t xorWords = 0;
    uint64_t top = 0;    // the top bit of every byte, set for a non-ASCII byte
    uint64_t lower = 0;  // set for a lower-case letter (as IsUpperAscii finds them)
    uint64_t h = key.size() * kMix;
    const auto take = [&](uint64_t word) {
        xorWords ^= word;
        top |= word;
        lower |= (word + 0x1F * kOnes) & ~(word + 0x05 * kOnes);
        h = (h ^ word) * kMix;
        h ^= h >> 29;
    };
    size_t i = 0;
    for (; key.size() - i >= 8; i += 8) {
        uint64_t word;
        std::memcpy(&word, key.data() + i, 8);
        take(word);
    }
    if (i < key.size()) take(TailWord(key.data() + i, key.size() - i));
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93u;
    h ^= h >> 32;
    const bool ascii = (top & 0x80 * kOnes) == 0;
    uint32_t bucket = static_cast<uint32_t>(xorWords ^ (xorWords >> 32));
    if (withBucket && !ascii) bucket = CHashTable::Hash(key);
    return KeyHashes{bucket, static_cast<uint32_t>(h), ascii && (lower & 0x80 * kOnes) == 0};
}

}  // namespace

// The boxed values of a table, each at a number that stays its own until it is dropped (and a
// reference to it valid as long), numbered from 1; dropped numbers are reused.
class ValueBoxes {
  public:
    ValueBoxes() = default;
    ValueBoxes(const ValueBoxes& other) : free_(other.free_) {
        boxes_.reserve(other.boxes_.size());
        for (const auto& box : other.boxes_)
            boxes_.push_back(box ? std::make_unique<Variant>(*box) : nullptr);
    }
    ValueBoxes& operator=(const ValueBoxes& other) {
        if (this != &other) *this = ValueBoxes(other);
        return *this;
    }
    ValueBoxes(ValueBoxes&&) noexcept = default;
    ValueBoxes& operator=(ValueBoxes&&) noexcept = default;

    uint32_t Put(Variant&& value) {
        auto box = std::make_unique<Variant>(std::move(value));
        if (free_.empty()) {
            boxes_.push_back(std::move(box));
            return static_cast<uint32_t>(boxes_.size());
        }
        const uint32_t number = free_.back();
        free_.pop_back();
        boxes_[number - 1] = std::move(box);
        return number;
    }
    Variant& At(uint32_t number) const { return *boxes_[number - 1]; }
    // The value is released now (an object it refers to goes with it).
    void Drop(uint32_t number) {
        boxes_[number - 1].reset();
        free_.push_back(number);
    }

  private:
    std::vector<std::unique_ptr<Variant>> boxes_;
    std::vector<uint32_t> free_;
};

struct CHashTable::Impl {
    // The buckets chain their nodes in the order they were added (that is the order of Keys);
    // lookups go through a separate open-addressing index of node numbers, because the bucket hash
    // puts many everyday keys (numbers, "key1".."key999999") into few buckets.
    // The key's characters lie in the table's key store (keys_), so that a node allocates
    // nothing of its own.
    // A value that is a signed 32-bit number (the sync index's ids) lies in the node itself;
    // any other value lies in the value store, boxed, and the node holds its box number. A node
    // holds no hashes: its bucket hash is computed again when it leaves, its index hash when the
    // index is rebuilt or an entry leaves it. Twenty bytes a node, four a slot of the index.
    struct HashNode {
        static constexpr uint32_t kBoxed = 0x80000000u;
        uint32_t KeyAt = 0;           // where the key starts in keys_
        mutable uint32_t Length = 0;  // the key's length (0 for a free node), and kBoxed
        int32_t Next = 0;             // next node of the bucket or of the free list; 0 at the end
        int32_t Prev = 0;             // previous node of the bucket; 0 for its head
        mutable int32_t Value = 0;    // the number, or with kBoxed the value's box in boxes_

        uint32_t KeyLength() const { return Length & ~kBoxed; }
        uint32_t Box() const { return (Length & kBoxed) != 0 ? static_cast<uint32_t>(Value) : 0; }
    };
    // A slot of the index: its node's number in the low nodeBits_ bits (0 for an empty slot), and
    // above them as many low bits of the key's index hash as fit, so that a probe compares keys
    // only when those bits agree. Every node number is below the number of slots.
    using Slot = uint32_t;
    int32_t NodeOf(Slot slot) const { return static_cast<int32_t>(slot & nodeMask_); }
    Slot SlotOf(int32_t node, uint32_t lookup) const {
        return static_cast<uint32_t>(node) | TagOf(lookup);
    }
    uint32_t TagOf(uint32_t lookup) const { return nodeBits_ >= 32 ? 0 : lookup << nodeBits_; }
    int32_t NodeAt(size_t slot) const { return NodeOf(slots_[slot]); }
    // The index hash of a node's key, which the slot holds only in part.
    uint32_t LookupOf(int32_t node) const {
        return HashesOf(KeyOf(nodes_[static_cast<size_t>(node)]), false).lookup;
    }

    Impl(int32_t hashSize, int32_t listSize, int32_t chunkSize, bool ignoreCase);
    // The key as the table keeps it: checked, and upper-cased into `upper` when case is ignored.
    std::string_view TableKey(std::string_view key, std::string& upper) const;
    // The slot a lookup hash starts its probe at (the hash scaled to the index's size), and the
    // slot after one, the last wrapping round to the first.
    size_t Home(uint32_t lookup) const { return (uint64_t{lookup} * slots_.size()) >> 32; }
    size_t After(size_t slot) const { return slot + 1 == slots_.size() ? 0 : slot + 1; }
    // The slot of the key's node, or the empty slot where the probe for it ended.
    size_t Find(std::string_view key, uint32_t lookup) const;
    void Grow(int32_t n);
    void Reindex(size_t slots);
    // Links a new node for the key into its bucket and the index; the caller then stores the
    // key (StoreKey) and the value.
    HashNode& LinkNode(size_t slot, KeyHashes hashes, std::string_view key);
    HashNode& Link(size_t slot, KeyHashes hashes);
    HashNode& AddAt(size_t slot, KeyHashes hashes, std::string_view key) {
        HashNode& n = LinkNode(slot, hashes, key);
        StoreKey(n, key);
        return n;
    }
    // The value of a node: a copy, a reference (boxing a number on first asking), a new one.
    Variant ValueOf(const HashNode& n) const {
        return n.Box() != 0 ? boxes_.At(n.Box()) : Variant(n.Value);
    }
    int32_t LongOf(const HashNode& n) const {
        return n.Box() != 0 ? boxes_.At(n.Box()).ToLong() : n.Value;
    }
    const Variant& ValueRef(const HashNode& n) const;
    void StoreValue(HashNode& n, Variant&& value);
    void DropValue(HashNode& n);
    uint32_t BucketOf(const HashNode& n) const {
        return HashesOf(KeyOf(n)).bucket % static_cast<uint32_t>(hashSize_);
    }
    int32_t TakeNode();
    std::string_view KeyOf(const HashNode& n) const {
        return std::string_view(keys_).substr(n.KeyAt, n.KeyLength());
    }
    // Writes the key into the store for node n.
    void StoreKey(HashNode& n, std::string_view key);
    // The key of a node that leaves the table; the store is rebuilt when most of it is dead.
    void ForgetKey(HashNode& n);
    void RebuildKeys();
    // The nodes made so far (node 0 aside) and the nodes there is room for.
    int32_t Made() const { return static_cast<int32_t>(nodes_.size()) - 1; }
    int32_t NodeCapacity() const { return capacity_; }

    int32_t hashSize_;
    int32_t listSize_;
    int32_t chunkSize_;
    int32_t count_ = 0;
    bool ignoreCase_;
    std::vector<int32_t> heads_;   // first node of each bucket, 0 when empty
    std::vector<int32_t> tails_;   // last node of each bucket
    std::vector<HashNode> nodes_;  // node 0 is never used
    int32_t capacity_ = 0;         // nodes there is room for, made or not
    int32_t freeHead_ = 0;         // the first node an entry left; 0 when none did
    std::vector<Slot> slots_;      // at least half as many again as there is room for nodes
    int nodeBits_ = 32;            // the bits of a slot that hold its node's number
    uint32_t nodeMask_ = ~0u;
    std::string keys_;          // the keys of the nodes, one after the other
    size_t deadKeys_ = 0;       // characters of keys_ no node holds any more
    mutable ValueBoxes boxes_;  // the values that are not signed 32-bit numbers
};

const Variant& CHashTable::Impl::ValueRef(const HashNode& n) const {
    if (n.Box() == 0) {
        n.Value = static_cast<int32_t>(boxes_.Put(Variant(n.Value)));
        n.Length |= HashNode::kBoxed;
    }
    return boxes_.At(n.Box());
}

void CHashTable::Impl::StoreValue(HashNode& n, Variant&& value) {
    if (value.Holds<int32_t>()) {
        DropValue(n);
        n.Value = value.Get<int32_t>();
    } else if (n.Box() != 0) {
        boxes_.At(n.Box()) = std::move(value);
    } else {
        n.Value = static_cast<int32_t>(boxes_.Put(std::move(value)));
        n.Length |= HashNode::kBoxed;
    }
}

void CHashTable::Impl::DropValue(HashNode& n) {
    if (n.Box() != 0) boxes_.Drop(n.Box());
    n.Length &= ~HashNode::kBoxed;
    n.Value = 0;
}

uint32_t CHashTable::Hash(std::string_view key) {
    uint32_t hash = 0;
    unsigned shift = 0;
    for (size_t i = 0; i < key.size();) {
        // Four ASCII characters at once: their codes are the bytes of a little-endian word, and
        // each lands in its own byte of the hash, so the word turned by the shift XORs them all.
        if (key.size() - i >= 4) {
            const uint32_t word =
                byteorder::LoadLittle32(reinterpret_cast<const uint8_t*>(key.data() + i));
            if ((word & 0x80808080u) == 0) {
                hash ^= std::rotl(word, static_cast<int>(shift));
                i += 4;
                continue;
            }
        }
        unsigned char b = static_cast<unsigned char>(key[i]);
        uint32_t code = b;
        if (b < 0x80) {
            ++i;
        } else {
            code = AnsiCodePage::FromCodePoint(NextCodePoint(key, i));
        }
        hash ^= code << shift;
        shift = (shift + 8) & 31;
    }
    return hash;
}

CHashTable::CHashTable()
    : impl_(std::make_unique<Impl>(kDefaultHashSize, kDefaultListSize, kDefaultChunkSize, false)) {}
CHashTable::~CHashTable() = default;
CHashTable::CHashTable(const CHashTable& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
CHashTable& CHashTable::operator=(const CHashTable& other) {
    if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}
CHashTable::CHashTable(CHashTable&& other) noexcept = default;
CHashTable& CHashTable::operator=(CHashTable&& other) noexcept = default;

CHashTable::Impl::Impl(int32_t hashSize, int32_t listSize, int32_t chunkSize, bool ignoreCase)
    : hashSize_(hashSize),
      listSize_(listSize),
      chunkSize_(chunkSize),
      ignoreCase_(ignoreCase),
      heads_(static_cast<size_t>(hashSize), 0),
      tails_(static_cast<size_t>(hashSize), 0),
      nodes_(1) {
    Grow(listSize);
}

void CHashTable::IgnoreCase(bool value) {
    if (impl_->count_ != 0) Raise(errApplication, kSource, "The Hash Table isn't empty");
    impl_->ignoreCase_ = value;
}

// The table is rebuilt aside and then taken over, so that a failure leaves the old one in place.
void CHashTable::SetSize(int32_t HashSize, int32_t ListSize, int32_t ChunkSize) {
    if (HashSize < 1) Raise(errSubscript, kSource);
    impl_ =
        std::make_unique<Impl>(HashSize, ListSize > 0 ? ListSize : impl_->listSize_,
                               ChunkSize > 0 ? ChunkSize : impl_->chunkSize_, impl_->ignoreCase_);
}

void CHashTable::RemoveAll() {
    impl_ = std::make_unique<Impl>(impl_->hashSize_, impl_->listSize_, impl_->chunkSize_,
                                   impl_->ignoreCase_);
}

void CHashTable::Reserve(int32_t entries) {
    const int32_t spare = impl_->NodeCapacity() - impl_->count_;
    if (entries > spare) impl_->Grow(entries - spare);
}

void CHashTable::Reserve(int32_t entries, size_t keyBytes) {
    Reserve(entries);
    if (keyBytes > std::numeric_limits<uint32_t>::max() - impl_->keys_.size())
        Raise(errOverflow, kSource, "the keys pass 4 GiB");
    impl_->keys_.reserve(impl_->keys_.size() + keyBytes);
}

// Room for n more nodes. A node is made only when an entry first takes it, so room costs no
// memory until it is used; the free list holds only the nodes entries have left.
void CHashTable::Impl::Grow(int32_t n) {
    if (n > std::numeric_limits<int32_t>::max() - capacity_) Raise(errOverflow, kSource);
    capacity_ += n;
    const size_t room = static_cast<size_t>(capacity_);
    // At most two entries for three slots; growing by chunks, the index doubles at least.
    if (slots_.size() < room + room / 2 || slots_.empty())
        Reindex(std::max({size_t{16}, room + room / 2, 2 * slots_.size()}));
    if (nodes_.capacity() < room + 1) nodes_.reserve(std::max(room + 1, 2 * nodes_.capacity()));
}

// The node a new entry takes: the last one an entry left, else the next one not yet made.
int32_t CHashTable::Impl::TakeNode() {
    if (freeHead_ != 0) {
        const int32_t node = freeHead_;
        freeHead_ = nodes_[static_cast<size_t>(node)].Next;
        return node;
    }
    nodes_.emplace_back();
    return Made();
}

void CHashTable::Impl::StoreKey(HashNode& n, std::string_view key) {
    if (keys_.size() + key.size() > std::numeric_limits<uint32_t>::max())
        Raise(errOverflow, kSource, "the keys pass 4 GiB");
    n.KeyAt = static_cast<uint32_t>(keys_.size());
    n.Length = static_cast<uint32_t>(key.size());  // a new node: its value is not boxed yet
    keys_.append(key);
}

void CHashTable::Impl::ForgetKey(HashNode& n) {
    deadKeys_ += n.KeyLength();
    n.KeyAt = n.Length = 0;
    if (deadKeys_ > (size_t{1} << 16) && deadKeys_ > keys_.size() / 2) RebuildKeys();
}

// The keys of the nodes in the buckets, written anew without the dead ones.
void CHashTable::Impl::RebuildKeys() {
    std::string kept;
    kept.reserve(keys_.size() - deadKeys_);
    for (int32_t head : heads_)
        for (int32_t node = head; node != 0; node = nodes_[static_cast<size_t>(node)].Next) {
            HashNode& n = nodes_[static_cast<size_t>(node)];
            const std::string_view key = KeyOf(n);
            n.KeyAt = static_cast<uint32_t>(kept.size());
            kept.append(key);
        }
    keys_.swap(kept);
    deadKeys_ = 0;
}

// Rebuilds the index with the given number of slots from the nodes entries hold, in the order
// of the node array (the index keeps no order of its own).
void CHashTable::Impl::Reindex(size_t slots) {
    std::vector<Slot> fresh(slots, Slot{0});
    slots_.swap(fresh);
    nodeBits_ = std::bit_width(slots);
    nodeMask_ = nodeBits_ >= 32 ? ~0u : (1u << nodeBits_) - 1;
    for (size_t node = 1; node < nodes_.size(); ++node) {
        const HashNode& n = nodes_[node];
        if (n.KeyLength() == 0) continue;  // a free node
        const uint32_t lookup = HashesOf(KeyOf(n), false).lookup;
        size_t i = Home(lookup);
        while (slots_[i] != 0) i = After(i);
        slots_[i] = SlotOf(static_cast<int32_t>(node), lookup);
    }
}

size_t CHashTable::Impl::Find(std::string_view key, uint32_t lookup) const {
    const uint32_t tag = TagOf(lookup);
    for (size_t i = Home(lookup);; i = After(i)) {
        const Slot slot = slots_[i];
        if (slot == 0) return i;
        if ((slot & ~nodeMask_) == tag && KeyOf(nodes_[static_cast<size_t>(NodeOf(slot))]) == key)
            return i;
    }
}

// Takes a free node for the key, links it at the end of its bucket and enters it in the index at
// the empty slot where the probe for the key ended.
CHashTable::Impl::HashNode& CHashTable::Impl::LinkNode(size_t slot, KeyHashes hashes,
                                                       std::string_view key) {
    if (freeHead_ == 0 && Made() == capacity_) {
        Grow(chunkSize_);
        slot = Find(key, hashes.lookup);  // the index may have been rebuilt
    }
    return Link(slot, hashes);
}

// LinkNode where there is room for one more node.
CHashTable::Impl::HashNode& CHashTable::Impl::Link(size_t slot, KeyHashes hashes) {
    const int32_t node = TakeNode();
    HashNode& n = nodes_[static_cast<size_t>(node)];
    const size_t bucket = hashes.bucket % static_cast<uint32_t>(hashSize_);
    n.Next = 0;
    n.Prev = tails_[bucket];
    if (n.Prev != 0) {
        nodes_[static_cast<size_t>(n.Prev)].Next = node;
    } else {
        heads_[bucket] = node;
    }
    tails_[bucket] = node;
    slots_[slot] = SlotOf(node, hashes.lookup);
    ++count_;
    return n;
}

std::string_view CHashTable::Impl::TableKey(std::string_view key, std::string& upper) const {
    CheckKey(key);
    if (!ignoreCase_ || IsUpperAscii(key)) return key;
    upper = UpperCase(key);
    return upper;
}

bool CHashTable::Exists(std::string_view key) const {
    std::string upper;
    std::string_view k = impl_->TableKey(key, upper);
    return impl_->NodeAt(impl_->Find(k, HashesOf(k, false).lookup)) != 0;
}

void CHashTable::Add(std::string_view key, Variant value) {
    std::string upper;
    std::string_view k = impl_->TableKey(key, upper);
    const KeyHashes hashes = HashesOf(k);
    size_t slot = impl_->Find(k, hashes.lookup);
    if (impl_->NodeAt(slot) != 0) Raise(errDuplicateKey, kSource);
    impl_->StoreValue(impl_->AddAt(slot, hashes, k), std::move(value));
}

// The keys are written into the key store at once, where the nodes of the entries added find
// them; the bytes of a duplicate, or of a key that had to be upper-cased (whose upper-case form
// follows the batch), are dead there from the start.
int32_t CHashTable::AddMissing(std::string_view keys, std::span<const PackedEntry> entries) {
    Impl& t = *impl_;
    uint64_t total = 0;
    for (const PackedEntry& e : entries) total += e.keyLength;
    if (total > keys.size())
        Raise(errInvalidCall, kSource, "the entries' key lengths pass the end of their keys");
    if (entries.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        Raise(errOverflow, kSource);
    if (total > std::numeric_limits<uint32_t>::max() - t.keys_.size())
        Raise(errOverflow, kSource, "the keys pass 4 GiB");
    Reserve(static_cast<int32_t>(entries.size()));  // no growth below: the index stays as it is
    const auto base = static_cast<uint32_t>(t.keys_.size());
    t.keys_.append(keys.data(), static_cast<size_t>(total));
    t.deadKeys_ += static_cast<size_t>(total);

    // The hashes of the next kAhead entries are known before they are added, so that their
    // index slots are fetched from memory while earlier entries are added.
    constexpr size_t kAhead = 8;
    struct Ahead {
        std::string_view key;
        uint32_t keyAt = 0;  // where the key lies in the store, unless it was upper-cased
        bool upperCased = false;
        std::string upper;  // the key upper-cased, when it had to be
        KeyHashes hashes{};
    };
    std::array<Ahead, kAhead> ring;
    uint32_t next = 0;
    auto prepare = [&](size_t i) {
        Ahead& a = ring[i % kAhead];
        a.key = keys.substr(next, entries[i].keyLength);
        a.keyAt = base + next;
        next += entries[i].keyLength;
        a.hashes = HashesOf(a.key);
        a.upperCased = t.ignoreCase_ && !a.key.empty() && !a.hashes.upperAscii;
        if (a.upperCased) {
            a.upper = UpperCase(a.key);
            a.key = a.upper;
            a.hashes = HashesOf(a.key);
        }
        __builtin_prefetch(&t.slots_[t.Home(a.hashes.lookup)]);
    };
    for (size_t i = 0; i < std::min(kAhead, entries.size()); ++i) prepare(i);
    int32_t added = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Ahead& a = ring[i % kAhead];
        if (!a.key.empty()) {
            const size_t slot = t.Find(a.key, a.hashes.lookup);
            if (t.NodeAt(slot) == 0) {
                Impl::HashNode& n = t.Link(slot, a.hashes);
                if (a.upperCased) {
                    t.StoreKey(n, a.key);
                } else {
                    n.KeyAt = a.keyAt;
                    n.Length = static_cast<uint32_t>(a.key.size());
                    t.deadKeys_ -= a.key.size();
                }
                n.Value = entries[i].value;
                ++added;
            }
        }
        if (i + kAhead < entries.size()) prepare(i + kAhead);
    }
    return added;
}

const Variant& CHashTable::Item(std::string_view key) const {
    std::string upper;
    std::string_view k = impl_->TableKey(key, upper);
    int32_t node = impl_->NodeAt(impl_->Find(k, HashesOf(k, false).lookup));
    return node != 0 ? impl_->ValueRef(impl_->nodes_[static_cast<size_t>(node)]) : kEmptyValue;
}

std::optional<int32_t> CHashTable::LongItem(std::string_view key) const {
    std::string upper;
    std::string_view k = impl_->TableKey(key, upper);
    int32_t node = impl_->NodeAt(impl_->Find(k, HashesOf(k, false).lookup));
    if (node == 0) return std::nullopt;
    const Impl::HashNode& n = impl_->nodes_[static_cast<size_t>(node)];
    return impl_->LongOf(n);
}

void CHashTable::Item(std::string_view key, Variant value) {
    std::string upper;
    std::string_view k = impl_->TableKey(key, upper);
    const KeyHashes hashes = HashesOf(k);
    size_t slot = impl_->Find(k, hashes.lookup);
    if (int32_t node = impl_->NodeAt(slot); node != 0) {
        impl_->StoreValue(impl_->nodes_[static_cast<size_t>(node)], std::move(value));
    } else {
        impl_->StoreValue(impl_->AddAt(slot, hashes, k), std::move(value));
    }
}

void CHashTable::Remove(std::string_view key) {
    std::string upper;
    std::string_view k = impl_->TableKey(key, upper);
    size_t slot = impl_->Find(k, HashesOf(k, false).lookup);
    int32_t node = impl_->NodeAt(slot);
    if (node == 0) Raise(errInvalidCall, kSource);

    // Out of the index: close the gap so that every later entry of the probe run stays reachable.
    const auto distance = [size = impl_->slots_.size()](size_t from, size_t to) {
        return to >= from ? to - from : to + size - from;
    };
    for (size_t next = impl_->After(slot); impl_->slots_[next] != 0; next = impl_->After(next)) {
        const size_t home = impl_->Home(impl_->LookupOf(impl_->NodeAt(next)));
        if (distance(home, next) >= distance(slot, next)) {
            impl_->slots_[slot] = impl_->slots_[next];
            slot = next;
        }
    }
    impl_->slots_[slot] = Impl::Slot{0};

    // Out of its bucket and onto the front of the free list.
    Impl::HashNode& n = impl_->nodes_[static_cast<size_t>(node)];
    const size_t bucket = impl_->BucketOf(n);
    if (n.Prev != 0) {
        impl_->nodes_[static_cast<size_t>(n.Prev)].Next = n.Next;
    } else {
        impl_->heads_[bucket] = n.Next;
    }
    if (n.Next != 0) {
        impl_->nodes_[static_cast<size_t>(n.Next)].Prev = n.Prev;
    } else {
        impl_->tails_[bucket] = n.Prev;
    }
    // A free node holds nothing: an object it referred to is released now.
    impl_->DropValue(n);
    impl_->ForgetKey(n);
    n.Prev = 0;
    n.Next = impl_->freeHead_;
    impl_->freeHead_ = node;
    --impl_->count_;
}

bool CHashTable::IgnoreCase() const {
    return impl_->ignoreCase_;
}
int32_t CHashTable::Count() const {
    return impl_->count_;
}
size_t CHashTable::KeyBytes() const {
    return impl_->keys_.size() - impl_->deadKeys_;
}
int32_t CHashTable::HashSize() const {
    return impl_->hashSize_;
}
int32_t CHashTable::ListSize() const {
    return impl_->listSize_;
}
int32_t CHashTable::ChunkSize() const {
    return impl_->chunkSize_;
}
int32_t CHashTable::NodeCapacity() const {
    return impl_->NodeCapacity();
}
// The first free node: one an entry left, else the next one to be made; 0 when there is no room.
int32_t CHashTable::FreeHead() const {
    if (impl_->freeHead_ != 0) return impl_->freeHead_;
    return impl_->Made() < impl_->capacity_ ? impl_->Made() + 1 : 0;
}

std::vector<std::string> CHashTable::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(impl_->count_));
    for (int32_t head : impl_->heads_)
        for (int32_t node = head; node != 0; node = impl_->nodes_[static_cast<size_t>(node)].Next)
            keys.emplace_back(impl_->KeyOf(impl_->nodes_[static_cast<size_t>(node)]));
    return keys;
}

std::vector<Variant> CHashTable::Values() const {
    std::vector<Variant> values;
    values.reserve(static_cast<size_t>(impl_->count_));
    for (int32_t head : impl_->heads_)
        for (int32_t node = head; node != 0; node = impl_->nodes_[static_cast<size_t>(node)].Next)
            values.push_back(impl_->ValueOf(impl_->nodes_[static_cast<size_t>(node)]));
    return values;
}

void CHashTable::ForEachLong(
    const std::function<void(std::string_view key, int32_t value)>& visit) const {
    for (int32_t head : impl_->heads_)
        for (int32_t node = head; node != 0; node = impl_->nodes_[static_cast<size_t>(node)].Next) {
            const Impl::HashNode& n = impl_->nodes_[static_cast<size_t>(node)];
            visit(impl_->KeyOf(n), impl_->LongOf(n));
        }
}

void CHashTable::ForEach(
    const std::function<void(std::string_view key, const Variant& value)>& visit) const {
    for (int32_t head : impl_->heads_)
        for (int32_t node = head; node != 0; node = impl_->nodes_[static_cast<size_t>(node)].Next) {
            const Impl::HashNode& n = impl_->nodes_[static_cast<size_t>(node)];
            if (n.Box() != 0) {
                visit(impl_->KeyOf(n), impl_->boxes_.At(n.Box()));
            } else {
                visit(impl_->KeyOf(n), Variant(n.Value));
            }
        }
}

}  // namespace brisvel
