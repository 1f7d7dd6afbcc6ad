// FileLock: an advisory lock (flock) on a file, shared for readers and exclusive for writers,
// taken with a bounded wait. A lock that cannot be had in time raises brisvel::Error 70 with a
// text naming the file and saying that another process holds it. Files that are replaced by a
// rename (see AtomicFile) are locked on the file the path names once the lock is held.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "brisvel/Error.h"
#include "brisvel/Export.h"

namespace brisvel {

class BRISVEL_EXPORT FileLock {
  public:
    enum Mode { kShared, kExclusive };
    static constexpr std::chrono::milliseconds kDefaultWait{10000};
    static constexpr int32_t kErrLocked = errPermission;

    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks a descriptor the caller opened and keeps (this object does not own it): waits up to
    // `wait`, then raises. `path` only names the file in the error.
    static void LockDescriptor(int fd, Mode mode, const std::string& path,
                               std::chrono::milliseconds wait = kDefaultWait);

    // Opens `path` and locks it: shared opens it to read, exclusive to read and write. With
    // `create` a missing file is made empty (mode 0666 less the umask); without it a missing
    // file gives an object that holds nothing (Held() false), and any other failure raises.
    // Once the lock is held the path is looked at again: when another process renamed a new
    // file over it meanwhile, the new file is opened and locked instead.
    static FileLock Open(const std::string& path, Mode mode, bool create,
                         std::chrono::milliseconds wait = kDefaultWait);

    bool Held() const { return fd_ >= 0; }
    // The open, locked descriptor (owned by this object); -1 when nothing is held.
    int Descriptor() const { return fd_; }
    const std::string& Path() const { return path_; }
    // Unlocks and closes now.
    void Release();

  private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace brisvel
