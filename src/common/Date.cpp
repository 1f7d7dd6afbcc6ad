// OLE Automation dates: calendar arithmetic, clock conversions and the text form.
#include "brisvel/Date.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "brisvel/Error.h"
#include "common/DateClock.h"
#include "common/Text.h"

namespace brisvel {
namespace {

// Converts between the OLE day number in value_, calendar parts, Unix seconds and text. Seconds
// counted from 1899-12-30 along an unbroken time line are the common middle form, so calendar and
// Unix conversions are exact to the second only. The odd sign rule for days before that date is
// handled in LinearDays and FromLinearDays alone. Local times depend on the C library's time zone,
// and Now() asks the replaceable clock first.
constexpr int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    // Taking 399 off first makes the division round down for negative years, which keeps yoe
    // within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Numbers the months from March = 0 to February = 11. The -3 wraps in unsigned arithmetic and
    // still gives m - 3, so 1 March is day 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days; 719468 moves the origin from 0000-03-01 to 1970-01-01.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Whole seconds since 1899-12-30 00:00 along the time line.
int64_t LinearSeconds(const Date& d) {
    // Rounds because most times of day have no exact double; cutting off instead could show a time
    // one second early.
    return static_cast<int64_t>(std::llround(d.LinearDays() * kSecondsPerDay));
}

Date FromLinearSeconds(int64_t seconds) {
    return Date::FromLinearDays(static_cast<double>(seconds) / kSecondsPerDay);
}

constexpr int64_t kUnixEpochSeconds = 25569 * kSecondsPerDay;

}  // namespace

namespace {
DateClockFunction gClock = nullptr;
}  // namespace

Date Date::Now() {
    if (gClock != nullptr) return gClock();
    return FromUnixLocal(static_cast<int64_t>(std::time(nullptr)));
}

void SetDateClock(DateClockFunction clock) {
    gClock = clock;
}

Date Date::FromParts(const DateParts& p) {
    return FromParts(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
}

Date Date::FromParts(int year, int month, int day, int hour, int minute, int second) {
    // The month is tested before DaysInMonth is called, since that indexes its table with month -
    // 1.
    if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        Raise(errInvalidCall, "Date");
    int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + 25569;
    int64_t seconds = days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    return FromLinearSeconds(seconds);
}

double Date::LinearDays() const {
    if (value_ >= 0) return value_;
    double whole = std::trunc(value_);
    // For example, -1.25 is day -1 at 06:00, 1899-12-29, and gives -1 + 0.25 = -0.75 on the time
    // line.
    return whole + (whole - value_);  // the fraction counts forward from the day's midnight
}

Date Date::FromLinearDays(double days) {
    if (days >= 0) return Date(days);
    // Reverses LinearDays: -0.75 has floor -1 and time 0.25, which gives -1.25.
    double whole = std::floor(days);
    double time = days - whole;
    return Date(whole - time);
}

DateParts Date::Parts() const {
    int64_t seconds = LinearSeconds(*this);
    int64_t days = seconds / kSecondsPerDay;
    int64_t rest = seconds % kSecondsPerDay;
    // Division rounds towards zero, so times before day 0 leave a negative rest: -64800 seconds
    // gives day 0 and rest -64800, corrected to day -1 and 21600, which is 06:00.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    DateParts p;
    CivilFromDays(days - 25569, p.Year, p.Month, p.Day);
    p.Hour = static_cast<int>(rest / 3600);
    p.Minute = static_cast<int>(rest / 60 % 60);
    p.Second = static_cast<int>(rest % 60);
    return p;
}

Date Date::FromUnixUtc(int64_t seconds) {
    return FromLinearSeconds(seconds + kUnixEpochSeconds);
}

int64_t Date::ToUnixUtc() const {
    return LinearSeconds(*this) - kUnixEpochSeconds;
}

Date Date::FromUnixLocal(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                     tm.tm_sec);
}

int64_t Date::ToUnixLocal() const {
    DateParts p = Parts();
    std::tm tm{};
    tm.tm_year = p.Year - 1900;
    tm.tm_mon = p.Month - 1;
    tm.tm_mday = p.Day;
    tm.tm_hour = p.Hour;
    tm.tm_min = p.Minute;
    tm.tm_sec = p.Second;
    // Lets mktime work out whether summer time applies; 0 would declare standard time and shift
    // summer dates by the difference.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm));
}

Date Date::LocalToUtc() const {
    // In the hour that repeats when summer time ends, one local time stands for two instants, so a
    // round trip through UTC may not return the same instant.
    return FromUnixUtc(ToUnixLocal());
}

Date Date::UtcToLocal() const {
    return FromUnixLocal(ToUnixUtc());
}

Date Date::DayOnly() const {
    DateParts p = Parts();
    return FromParts(p.Year, p.Month, p.Day);
}

std::string Date::ToText() const {
    DateParts p = Parts();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day,
                  p.Hour, p.Minute, p.Second);
    return buffer;
}

bool Date::TryParse(const std::string& text, Date& out) {
    std::string t = Trim(text);
    int y, mo, d, h = 0, mi = 0, s = 0;
    char tail;
    // The last %c catches text after the seconds: it makes the count 7, which is not accepted as a
    // date. A count of 3 is a date alone, with the time left at midnight.
    int n = std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
    if (n == 6 || n == 3) {
        if (n == 3 && t.size() > 10) return false;
        try {
            out = FromParts(y, mo, d, h, mi, s);
            return true;
        } catch (const Error&) {
            return false;
        }
    }
    double value;
    if (!ParseNumber(t, value)) return false;
    // A plain number is taken as the day number itself: "1.5" is 1899-12-31 12:00.
    out = Date(value);
    return true;
}

Date Date::Parse(const std::string& text) {
    Date d;
    if (!TryParse(text, d)) Raise(errTypeMismatch, "Date");
    return d;
}

}  // namespace brisvel
