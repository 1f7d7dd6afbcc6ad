// Names for the numbers of a database header and record entry: times, header flags, record
// flags and category.
#include <chrono>
#include <cstdio>
#include <string>

#include "tools/PdbReport.h"

namespace brisvel::pdbtool {
namespace {

// Turns the raw numbers of a database header and its record entries into words for the report.
// Both flag functions pass their table and a mask of known bits to one shared routine, which lists
// the named bits in table order and then the other set bits in hex. A record's attribute byte
// splits in two: the high four bits are flags, the low four a category, unless the record is
// deleted.
struct Flag {
    uint32_t bit;
    const char* name;
};

constexpr Flag kHeaderFlags[] = {
    {0x0001, "resource database"},
    {0x0002, "read-only"},
    {0x0004, "dirty AppInfo"},
    {0x0008, "backup"},
    {0x0010, "install newer"},
    {0x0020, "reset after install"},
    {0x0040, "copy-protected"},
    {0x0080, "stream"},
    {0x0100, "hidden"},
    {0x0200, "launchable data"},
    {0x0400, "recyclable"},
    {0x0800, "bundle"},
    {0x8000, "open"},
};

constexpr uint8_t kDeleted = 0x80;
constexpr uint8_t kArchive = 0x08;
constexpr uint8_t kCategoryMask = 0x0F;
constexpr Flag kRecordFlags[] = {
    {kDeleted, "deleted"}, {0x40, "dirty"}, {0x20, "busy"}, {0x10, "secret"}};

std::string Names(uint32_t value, const Flag* flags, size_t count, uint32_t known) {
    std::string text;
    auto add = [&](const std::string& name) { text += (text.empty() ? "" : ", ") + name; };
    for (size_t i = 0; i < count; ++i)
        if (value & flags[i].bit) add(flags[i].name);
    // The counter is 32 bits wide so that the last shift gives 0x10000 and ends the loop; a 16-bit
    // one would wrap to 0 and never finish.
    for (uint32_t bit = 1; bit <= 0x8000; bit <<= 1)
        if ((value & bit) && !(known & bit)) add("unnamed " + pdbformat::Hex(bit));
    return text.empty() ? "none" : text;
}

}  // namespace

// Palm seconds count from 1904-01-01 00:00 on the handheld's own clock, which has no time zone:
// the time is shown as it was counted, not moved into the PC's zone.
std::string PalmTime(uint32_t seconds) {
    using namespace std::chrono;
    if (seconds == 0) return "never";
    // 86400 gives 1904-01-02 00:00:00; the largest value, 4294967295, gives 2040-02-06 06:28:15.
    const sys_seconds at = sys_days(year(1904) / January / 1) + std::chrono::seconds(seconds);
    const sys_days day = floor<days>(at);
    const year_month_day date(day);
    const hh_mm_ss time(at - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), long(time.hours().count()),
                  long(time.minutes().count()), long(time.seconds().count()));
    return text;
}

std::string HeaderFlagNames(uint16_t attributes) {
    uint32_t known = 0;
    for (const Flag& f : kHeaderFlags) known |= f.bit;
    return Names(attributes, kHeaderFlags, std::size(kHeaderFlags), known);
}

std::string RecordFlagNames(uint8_t attributes) {
    // Only the high bits are passed on, or category 5 would be listed as two unnamed flags.
    uint32_t high = attributes & 0xF0;
    std::string text = Names(high, kRecordFlags, std::size(kRecordFlags), 0xF0);
    // 0x88 gives "deleted, archive"; 0x08 alone is category 8 and adds nothing here.
    if ((attributes & kDeleted) && (attributes & kArchive))
        text = text == "none" ? "archive" : text + ", archive";
    return text;
}

std::string RecordCategory(uint8_t attributes) {
    return attributes & kDeleted ? "-" : std::to_string(attributes & kCategoryMask);
}

}  // namespace brisvel::pdbtool
