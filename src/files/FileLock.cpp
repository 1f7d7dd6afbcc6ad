// FileLock: flock with a bounded wait, and the re-open that follows a file replaced by rename.
#include "brisvel/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "brisvel/Error.h"

namespace brisvel {
namespace {

constexpr const char* kSource = "FileLock";

[[noreturn]] void RaiseSystem(const std::string& what, const std::string& path, int err) {
    RaiseErrno(kSource, what, path, err);
}

// Waits in growing steps (1 ms to 50 ms) so that a short hold costs a short wait.
bool TryLock(int fd, int operation, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto step = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(step);
        step = std::min(step * 2, std::chrono::milliseconds(50));
    }
}

bool SameFile(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

}  // namespace

FileLock::~FileLock() {
    Release();
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

void FileLock::Release() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the lock
    fd_ = -1;
}

void FileLock::LockDescriptor(int fd, Mode mode, const std::string& path,
                              std::chrono::milliseconds wait) {
    if (TryLock(fd, mode == kShared ? LOCK_SH : LOCK_EX, wait)) return;
    if (errno != EWOULDBLOCK) RaiseSystem("cannot lock", path, errno);
    Raise(kErrLocked, kSource,
          path + " is in use by another process (waited " +
              std::to_string(wait.count() / 1000.0).substr(0, 4) + " s)");
}

FileLock FileLock::Open(const std::string& path, Mode mode, bool create,
                        std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const int access = mode == kShared ? O_RDONLY : O_RDWR;
    for (;;) {
        // Not blocking, so that a FIFO in the file's place cannot hold the open up.
        int fd =
            ::open(path.c_str(), access | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0), 0666);
        if (fd < 0) {
            if (errno == ENOENT && !create) return FileLock();
            RaiseSystem("cannot open", path, errno);
        }
        FileLock lock;
        lock.fd_ = fd;
        lock.path_ = path;
        struct stat st {};
        if (::fstat(fd, &st) != 0) RaiseSystem("cannot read the state of", path, errno);
        if (S_ISDIR(st.st_mode)) RaiseSystem("cannot open", path, EISDIR);
        if (!S_ISREG(st.st_mode))
            Raise(errPathAccess, kSource, path + " is not a plain file; it is not opened");
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        LockDescriptor(fd, mode, path, std::max(left, std::chrono::milliseconds(0)));
        // Another process may have renamed a new file over the path while this one waited: the
        // lock then guards a file nobody reads any more.
        if (SameFile(fd, path)) return lock;
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0 && errno == ENOENT && !create) return FileLock();
    }
}

}  // namespace brisvel
