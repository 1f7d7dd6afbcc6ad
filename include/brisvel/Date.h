// Date: an OLE Automation date (days since 1899-12-30 00:00, the fraction being the time of day),
// with conversions to and from the clock, local time, UTC and the text form YYYY-MM-DD HH:MM:SS.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "brisvel/Export.h"

namespace brisvel {

struct DateParts {
    int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0;
    bool operator==(const DateParts&) const = default;
};

class BRISVEL_EXPORT Date {
  public:
    // 1899-12-30 00:00:00 is 0; 1 January 1904 is 1462; a negative value's fraction still counts
    // forward from midnight (-1.25 is 1899-12-29 06:00), as OLE dates do.
    constexpr Date() = default;
    constexpr explicit Date(double value) : value_(value) {}

    constexpr double Value() const { return value_; }

    static constexpr int kMinYear = 100;
    static constexpr int kMaxYear = 9999;
    static constexpr double kUnixEpoch = 25569.0;  // 1970-01-01 00:00:00
    static constexpr double kPalmEpoch = 1462.0;   // 1904-01-01 00:00:00

    // The local date and time of the clock, in whole seconds.
    static Date Now();
    // A calendar date and time; out-of-range parts raise error 5.
    static Date FromParts(const DateParts& parts);
    static Date FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0);
    // The calendar parts, rounded to the nearest whole second.
    DateParts Parts() const;

    // Days and seconds along the time line (monotonic, unlike the raw OLE value below zero).
    double LinearDays() const;
    static Date FromLinearDays(double days);

    // Seconds since 1970-01-01 00:00 UTC, read as local time or as UTC.
    static Date FromUnixLocal(int64_t seconds);
    static Date FromUnixUtc(int64_t seconds);
    int64_t ToUnixLocal() const;
    int64_t ToUnixUtc() const;
    Date LocalToUtc() const;
    Date UtcToLocal() const;

    // The day alone (time of day dropped) and the whole-second value.
    Date DayOnly() const;

    // "YYYY-MM-DD HH:MM:SS".
    std::string ToText() const;
    // Accepts "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD" and a plain number (C locale); false otherwise.
    static bool TryParse(const std::string& text, Date& out);
    // As TryParse, raising error 13 for a text that is not a date.
    static Date Parse(const std::string& text);

    auto operator<=>(const Date& other) const { return LinearDays() <=> other.LinearDays(); }
    bool operator==(const Date& other) const { return value_ == other.value_; }

  private:
    double value_ = 0.0;
};

}  // namespace brisvel
