// The device folder, its clock and its room.
#include "platform/rapi/RapiDevice.h"

#include <fcntl.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "brisvel/Error.h"
#include "common/Text.h"

namespace brisvel::rapi {
namespace {

// The attribute in which the local files keep a creation time set by the program: decimal
// seconds since 1970-01-01 00:00 UTC.
constexpr const char* kCreatedAttribute = "user.brisvel.created";
// File time of 1970-01-01 00:00 UTC, in 100 ns.
constexpr int64_t kUnixEpoch = 116444736000000000;
constexpr int64_t kTicksPerSecond = 10000000;

// Splits 100 ns ticks into the two halves of a file time, low half first. A time before the file
// time epoch becomes 0, since the unsigned halves could not carry its sign.
FILETIME FromTicks(int64_t ticks) {
    auto u = static_cast<uint64_t>(ticks < 0 ? 0 : ticks);
    return {static_cast<uint32_t>(u), static_cast<uint32_t>(u >> 32)};
}

int64_t Ticks(const FILETIME& time) {
    return static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

}  // namespace

// Members are initialised in the order the class declares them, and the other three are built from
// folder_, so it must stay declared first.
RapiDevice::RapiDevice(std::string folder)
    : folder_(std::move(folder)),
      root_(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      settings_(DeviceSettings::Read(SideFolder(folder_) + "/settings.ini")),
      registry_(SideFolder(folder_) + "/registry") {
    if (!root_.Valid()) Raise(errPathAccess, "RapiDevice", folder_ + ": " + std::strerror(errno));
}

FILETIME RapiDevice::Now() const {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return ToDevice(now);
}

FILETIME RapiDevice::ToDevice(const timespec& pcTime) const {
    int64_t seconds = pcTime.tv_sec + settings_.ClockOffset;
    // With a ClockOffset of 3600, a PC time of 0 s and 500 ns gives 116444736000000000 +
    // 36000000000 + 5 ticks. Anything below 100 ns is dropped.
    return FromTicks(kUnixEpoch + seconds * kTicksPerSecond + pcTime.tv_nsec / 100);
}

timespec RapiDevice::ToPc(const FILETIME& deviceTime) const {
    int64_t ticks = Ticks(deviceTime) - kUnixEpoch;
    int64_t seconds = ticks / kTicksPerSecond, rest = ticks % kTicksPerSecond;
    // Division rounds towards zero, but tv_nsec must not be negative, so a time before 1970
    // borrows a second: -1 tick gives 0 s and rest -1, which becomes -1 s and 9999999 ticks, or
    // 999999900 ns.
    if (rest < 0) {
        seconds -= 1;
        rest += kTicksPerSecond;
    }
    timespec out{};
    out.tv_sec = static_cast<time_t>(seconds - settings_.ClockOffset);
    out.tv_nsec = static_cast<long>(rest * 100);
    return out;
}

bool RapiDevice::ReadTimes(int fd, FILETIME& created, FILETIME& accessed, FILETIME& written) const {
    struct statx sx {};
    // The empty path with AT_EMPTY_PATH makes statx describe the open file itself, so a rename in
    // the meantime does not matter.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    auto pc = [](const statx_timestamp& t) {
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(t.tv_sec);
        ts.tv_nsec = static_cast<long>(t.tv_nsec);
        return ts;
    };
    // Not every file system reports a birth time; the mask tells, and the last write time stands
    // in when it is absent.
    timespec birth = pc((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime);
    char text[32] = {};
    ssize_t n = ::fgetxattr(fd, kCreatedAttribute, text, sizeof text - 1);
    int64_t seconds = 0;
    // A missing, overlong or unparsable attribute leaves the birth time in place. The stored
    // seconds are PC time, because WriteTimes passes them through ToPc, so they are shifted to the
    // device's clock below like the others.
    if (n > 0 && ParseInteger(std::string_view(text, static_cast<size_t>(n)), seconds))
        birth = timespec{static_cast<time_t>(seconds), 0};
    created = ToDevice(birth);
    accessed = ToDevice(pc(sx.stx_atime));
    written = ToDevice(pc(sx.stx_mtime));
    return true;
}

bool RapiDevice::WriteTimes(int fd, const FILETIME* created, const FILETIME* accessed,
                            const FILETIME* written) const {
    auto stamp = [this](const FILETIME* time) {
        timespec ts{};
        if (time == nullptr) {
            ts.tv_nsec = UTIME_OMIT;
        } else {
            ts = ToPc(*time);
        }
        return ts;
    };
    timespec both[2] = {stamp(accessed), stamp(written)};
    // Runs before the attribute is written, so a refusal here leaves the creation time untouched
    // too. When only a creation time is given, both stamps are UTIME_OMIT and the file's own times
    // stay.
    if (::futimens(fd, both) != 0) return false;
    if (created != nullptr) {
        // Only whole seconds are stored, so a creation time reads back without its fraction.
        std::string text = std::to_string(ToPc(*created).tv_sec);
        // A file system without user attributes keeps its own birth time: passed over.
        ::fsetxattr(fd, kCreatedAttribute, text.data(), text.size(), 0);
    }
    return true;
}

bool RapiDevice::HasRoom(int64_t bytes) const {
    // A negative limit means no limit. A call that does not grow the files passes even when they
    // already exceed the limit, so shrinking stays possible.
    if (settings_.StorageLimit < 0 || bytes <= 0) return true;
    int64_t used = 0;
    std::error_code error;
    namespace fs = std::filesystem;
    for (fs::recursive_directory_iterator
             it(folder_, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        // symlink_status does not follow links, so a link's target is not counted. The settings
        // and registry lie beside the folder, not in it, and take no room either.
        if (it->symlink_status(error).type() == fs::file_type::regular)
            used += static_cast<int64_t>(it->file_size(error));
    }
    return used + bytes <= settings_.StorageLimit;
}

}  // namespace brisvel::rapi
