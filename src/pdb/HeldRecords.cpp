// The store of a database's records held in memory.
#include "pdb/HeldRecords.h"

namespace brisvel {

namespace {
// Below this many dead bytes the store is never rebuilt.
constexpr size_t kRebuildAfter = 1 << 20;
}  // namespace

std::span<const uint8_t> HeldRecords::Of(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= places_.size()) return {};
    const Place& p = places_[static_cast<size_t>(index)];
    return std::span<const uint8_t>(bytes_).subspan(p.at, p.size);
}

void HeldRecords::Put(int32_t index, std::span<const uint8_t> bytes) {
    if (static_cast<size_t>(index) >= places_.size())
        places_.resize(static_cast<size_t>(index) + 1);
    Place& p = places_[static_cast<size_t>(index)];
    dead_ += p.size;
    p = Place{bytes_.size(), static_cast<uint32_t>(bytes.size())};
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    if (dead_ > kRebuildAfter && dead_ > bytes_.size() / 2) Compact();
}

void HeldRecords::Drop(int32_t index) {
    if (static_cast<size_t>(index) >= places_.size()) return;
    Place& p = places_[static_cast<size_t>(index)];
    dead_ += p.size;
    p = Place{};
}

void HeldRecords::Reserve(int32_t records, size_t bytes) {
    if (records > 0) places_.reserve(static_cast<size_t>(records) + 1);
    bytes_.reserve(bytes_.size() + bytes);
}

void HeldRecords::Clear() {
    bytes_.clear();
    places_.clear();
    dead_ = 0;
}

// The bytes stay where they are: only the places are renumbered, and the bytes of the slots left
// out count as dead (the store is rebuilt when they pass half of it).
void HeldRecords::Keep(const std::vector<int32_t>& live) {
    std::vector<Place> kept(live.size() + 1);
    size_t keptBytes = 0;
    for (size_t k = 0; k < live.size(); ++k) {
        const auto from = static_cast<size_t>(live[k]);
        if (from < places_.size()) kept[k + 1] = places_[from];
        keptBytes += kept[k + 1].size;
    }
    places_ = std::move(kept);
    dead_ = bytes_.size() > keptBytes ? bytes_.size() - keptBytes : 0;
    if (dead_ > kRebuildAfter && dead_ > bytes_.size() / 2) Compact();
}

void HeldRecords::Compact() {
    HeldRecords kept;
    kept.bytes_.reserve(bytes_.size() - dead_);
    kept.places_.resize(places_.size());
    for (size_t i = 0; i < places_.size(); ++i)
        if (places_[i].size != 0) kept.Put(static_cast<int32_t>(i), Of(static_cast<int32_t>(i)));
    *this = std::move(kept);
}

}  // namespace brisvel
