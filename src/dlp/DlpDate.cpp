// DLP dates: the wire's calendar parts and the engine's Date.
#include "brisvel/Date.h"
#include "dlp/Dlp.h"

namespace brisvel::dlp {

Date DlpDate::ToDate() const {
    if (None()) return Date();
    if (year < Date::kMinYear || year > Date::kMaxYear || month < 1 || month > 12 || day < 1 ||
        day > 31 || hour > 23 || minute > 59 || second > 59)
        return Date();
    try {
        return Date::FromParts(year, month, day, hour, minute, second);
    } catch (const Error&) {
        return Date();  // a day the month does not have (31 April) names no moment
    }
}

DlpDate DlpDate::FromDate(const Date& date) {
    if (date.Value() == 0.0) return {};
    const DateParts parts = date.Parts();
    DlpDate out;
    out.year = static_cast<uint16_t>(parts.Year);
    out.month = static_cast<uint8_t>(parts.Month);
    out.day = static_cast<uint8_t>(parts.Day);
    out.hour = static_cast<uint8_t>(parts.Hour);
    out.minute = static_cast<uint8_t>(parts.Minute);
    out.second = static_cast<uint8_t>(parts.Second);
    return out;
}

}  // namespace brisvel::dlp
