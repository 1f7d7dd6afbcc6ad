// HeldRecords: the bytes of the records a database holds in memory (records added or changed,
// and, before a save, the records read back from the file), one after the other in one store, so
// that holding a record costs no allocation of its own. A record replaced or dropped leaves its
// old bytes behind; the store is rebuilt without them when they pass half of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brisvel {

class HeldRecords {
  public:
    // The bytes held for slot `index`; empty when none are. Valid until the next Put or Keep.
    std::span<const uint8_t> Of(int32_t index) const;
    // Holds `bytes` for the slot, in place of what it held.
    void Put(int32_t index, std::span<const uint8_t> bytes);
    // The slot holds nothing.
    void Drop(int32_t index);
    void Clear();
    // Makes room for `records` slots and `bytes` more bytes, so that holding them grows nothing.
    void Reserve(int32_t records, size_t bytes);
    // Keeps only the records of the slots `live`, renumbered from 1 in that order. No slot may
    // appear twice.
    void Keep(const std::vector<int32_t>& live);

  private:
    struct Place {
        size_t at = 0;
        uint32_t size = 0;
    };
    void Compact();

    std::vector<uint8_t> bytes_;
    std::vector<Place> places_;  // by slot
    size_t dead_ = 0;            // bytes of bytes_ that no slot holds any more
};

}  // namespace brisvel
