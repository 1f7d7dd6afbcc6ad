// The three times of an open local file as local dates in whole seconds: creation (statx birth
// time, or the time the program set, kept in the extended attribute user.brisvel.created),
// last access and last modification.
#pragma once

#include "brisvel/Date.h"

namespace brisvel {

struct FileTimes {
    Date created, accessed, modified;
};

// The extended attribute that keeps a creation time set by the program: decimal seconds since
// 1970-01-01 00:00 UTC.
inline constexpr const char* kCreatedAttribute = "user.brisvel.created";

// False when the times cannot be read. A file system that records no birth time and has no
// attribute reports its modification time as the creation time.
bool ReadFileTimes(int fd, FileTimes& times);
// Sets access and modification time and keeps the creation time in the attribute where the file
// system supports it. A zero date (never read nor set) leaves that time as it is.
void WriteFileTimes(int fd, const FileTimes& times);

}  // namespace brisvel
