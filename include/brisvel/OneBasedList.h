// A list numbered from 1 with an unused entry 0, as the system's own lists are.
#pragma once

#include <cstdint>
#include <vector>

#include "brisvel/Error.h"

namespace brisvel {

template <class T>
class OneBasedList {
  public:
    OneBasedList() : items_(1) {}

    int32_t Count() const { return static_cast<int32_t>(items_.size()) - 1; }
    // Entry i for 1 <= i <= Count(); entry 0 is the empty one. Anything else raises error 9.
    T& Item(int32_t i) { return items_.at(Check(i)); }
    const T& Item(int32_t i) const { return items_.at(Check(i)); }
    // Appends and returns the new entry's number.
    int32_t Add(T value) {
        items_.push_back(std::move(value));
        return Count();
    }
    void Clear() { items_.assign(1, T{}); }

    auto begin() { return items_.begin() + 1; }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin() + 1; }
    auto end() const { return items_.end(); }

  private:
    size_t Check(int32_t i) const {
        if (i < 0 || i > Count()) Raise(errSubscript, "OneBasedList");
        return static_cast<size_t>(i);
    }
    std::vector<T> items_;
};

}  // namespace brisvel
