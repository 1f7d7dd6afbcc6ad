// Currency conversions to and from numbers and text.
#include "brisvel/Currency.h"

#include <cmath>

#include "brisvel/Error.h"
#include "common/Text.h"

namespace brisvel {

// Converts an amount held as a whole number of 1/kScale units from doubles and to and from text.
// Text with up to four decimals is read as integers and stays exact; a longer fraction goes
// through ParseNumber and FromDouble, whose overflow error TryParse turns into false.
Currency Currency::FromDouble(double value) {
    double scaled = std::nearbyint(value * kScale);  // default rounding: halves to even
    // The upper bound becomes 2^63 as a double, one more than the largest int64, hence >= there
    // and < below.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775807.0 ||
        scaled < -9223372036854775808.0)
        Raise(errOverflow, "Currency");
    return FromRaw(static_cast<int64_t>(scaled));
}

std::string Currency::ToText() const {
    // Negating as unsigned also works for the lowest int64, whose magnitude has no signed form.
    uint64_t magnitude = raw_ < 0 ? 0 - static_cast<uint64_t>(raw_) : static_cast<uint64_t>(raw_);
    std::string text = std::to_string(magnitude / kScale);
    uint64_t fraction = magnitude % kScale;
    if (fraction != 0) {
        // Adding kScale keeps leading zeros: raw 10500 leaves 500, which becomes "10500", then
        // "0500", then "05", giving "1.05".
        std::string digits = std::to_string(fraction + kScale).substr(1);
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return raw_ < 0 ? "-" + text : text;
}

bool Currency::TryParse(const std::string& input, Currency& out) {
    std::string text = Trim(input);
    bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.erase(0, 1);
    size_t dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if ((whole.empty() && fraction.empty()) || fraction.size() > 4) {
        double value;
        if (!ParseNumber(input, value)) return false;
        try {
            out = FromDouble(value);
        } catch (const Error&) {
            return false;
        }
        return true;
    }
    for (char c : whole + fraction)
        if (c < '0' || c > '9') return false;
    // Pads on the right, so ".5" counts as 5000 units.
    fraction.resize(4, '0');
    int64_t w = 0, f = 0;
    if ((!whole.empty() && !ParseInteger(whole, w)) || !ParseInteger(fraction, f)) return false;
    // Dividing the limit tests for overflow before the multiplication can cause it.
    if (w > (INT64_MAX - f) / kScale) return false;
    int64_t raw = w * kScale + f;
    out = FromRaw(negative ? -raw : raw);
    return true;
}

}  // namespace brisvel
