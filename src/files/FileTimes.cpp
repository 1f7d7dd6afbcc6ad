// File times over statx, futimens and a user extended attribute.
#include "files/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <string>

#include "brisvel/Error.h"
#include "common/Text.h"

namespace brisvel {
namespace {

// Moves a file's three times between an open descriptor and local dates. Reading takes the
// creation second from the extended attribute, else the birth time, else the modification time,
// and fails as a whole if one of the three does not fit a date. Writing sets access and
// modification time through futimens, which cannot set a creation time, so that one goes into the
// attribute as decimal text.
bool LocalDate(int64_t unixSeconds, Date& out) {
    try {
        out = Date::FromUnixLocal(unixSeconds);
        return true;
    } catch (const Error&) {
        return false;  // outside the years a date can hold
    }
}

bool CreatedFromAttribute(int fd, int64_t& seconds) {
    char text[32] = {};
    // The value is stored without a terminating zero, so its length comes from n; one longer than
    // 31 bytes makes the call fail and counts as absent.
    ssize_t n = ::fgetxattr(fd, kCreatedAttribute, text, sizeof text - 1);
    if (n <= 0) return false;
    return ParseInteger(std::string_view(text, static_cast<size_t>(n)), seconds);
}

}  // namespace

bool ReadFileTimes(int fd, FileTimes& times) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    int64_t created = sx.stx_mtime.tv_sec;
    if (sx.stx_mask & STATX_BTIME) created = sx.stx_btime.tv_sec;
    int64_t fromAttribute = 0;
    if (CreatedFromAttribute(fd, fromAttribute)) created = fromAttribute;
    FileTimes read;
    if (!LocalDate(created, read.created) || !LocalDate(sx.stx_atime.tv_sec, read.accessed) ||
        !LocalDate(sx.stx_mtime.tv_sec, read.modified))
        return false;
    // Assigned only after all three conversions succeed, so a false return leaves the caller's
    // times untouched.
    times = read;
    return true;
}

void WriteFileTimes(int fd, const FileTimes& times) {
    auto stamp = [](Date date) {
        timespec ts{};
        if (date.Value() == 0.0) {
            // Without this mark the zeroed timespec would set the time to 1970.
            ts.tv_nsec = UTIME_OMIT;
        } else {
            ts.tv_sec = static_cast<time_t>(date.ToUnixLocal());
        }
        return ts;
    };
    timespec both[2] = {stamp(times.accessed), stamp(times.modified)};
    ::futimens(fd, both);
    if (times.created.Value() != 0.0) {
        std::string text = std::to_string(times.created.ToUnixLocal());
        ::fsetxattr(fd, kCreatedAttribute, text.data(), text.size(), 0);
    }
}

}  // namespace brisvel
