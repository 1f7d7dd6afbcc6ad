// Currency: a signed 64-bit integer scaled by 10 000 (four decimal places).
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "brisvel/Export.h"

namespace brisvel {

class BRISVEL_EXPORT Currency {
  public:
    static constexpr int64_t kScale = 10000;

    constexpr Currency() = default;
    // From the scaled integer (12345 is 1.2345).
    static constexpr Currency FromRaw(int64_t raw) {
        Currency c;
        c.raw_ = raw;
        return c;
    }
    // From a number, rounded to four places (halves to even); out of range raises error 6.
    static Currency FromDouble(double value);
    constexpr int64_t Raw() const { return raw_; }
    double ToDouble() const { return static_cast<double>(raw_) / kScale; }

    // C-locale text without trailing zeros ("1.5", "-2", "0.0001").
    std::string ToText() const;
    // Reads a C-locale number of up to four decimal places exactly; false otherwise.
    static bool TryParse(const std::string& text, Currency& out);

    auto operator<=>(const Currency&) const = default;

  private:
    int64_t raw_ = 0;
};

}  // namespace brisvel
