// HandheldWire: texts, dates and slices for the simulated handheld's answers.
#include "handheld/HandheldWire.h"

#include <algorithm>
#include <cmath>

#include "encoding/AnsiCodePage.h"

namespace brisvel::handheld {
namespace {

constexpr double kSecondsPerDay = 86400.0;

double PalmEpochDays() {
    return Date(Date::kPalmEpoch).LinearDays();
}

}  // namespace

std::string FromWire(const std::string& bytes) {
    return AnsiCodePage::Decode(bytes);
}

std::string ToWire(const std::string& utf8) {
    return AnsiCodePage::Encode(utf8);
}

// Dates are counted in days with a fraction: 43200 seconds add 0.5, which is noon on the epoch's
// first day.
dlp::DlpDate PalmToDlp(uint32_t seconds) {
    if (seconds == 0) return {};
    return dlp::DlpDate::FromDate(Date::FromLinearDays(PalmEpochDays() + seconds / kSecondsPerDay));
}

uint32_t DlpToPalm(const dlp::DlpDate& d) {
    if (d.None()) return 0;
    const Date date = Date::FromParts(d.year, d.month, d.day, d.hour, d.minute, d.second);
    // A second is not an exact fraction of a day in a double. Without rounding, the cast below
    // could cut a value just under a whole number to one second less.
    const double seconds = std::round((date.LinearDays() - PalmEpochDays()) * kSecondsPerDay);
    // 0 already stands for "none", so the epoch's own first second is refused too. The answer to a
    // request then carries kErrParameter, as Answer maps errInvalidCall to it.
    if (seconds < 1 || seconds > UINT32_MAX)
        Raise(errInvalidCall, "SimulatedHandheld", "the date is outside what a handheld keeps");
    return static_cast<uint32_t>(seconds);
}

int64_t SecondsBetween(const Date& from, const Date& to) {
    return std::llround((to.LinearDays() - from.LinearDays()) * kSecondsPerDay);
}

bool Slice(const std::vector<uint8_t>& data, uint16_t offset, uint16_t maxLength,
           std::vector<uint8_t>& out) {
    // An offset equal to the size passes and gives no bytes. The test also keeps the subtraction
    // below from wrapping. Of 10 bytes, offset 8 with maxLength 5 gives the last 2.
    if (offset > data.size()) return false;
    const size_t length = std::min<size_t>(maxLength, data.size() - offset);
    out.assign(data.begin() + offset, data.begin() + static_cast<ptrdiff_t>(offset + length));
    return true;
}

}  // namespace brisvel::handheld
