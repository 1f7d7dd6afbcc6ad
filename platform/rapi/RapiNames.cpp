// The device interface: operations on names (delete, move, copy, create a folder).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

#include <cerrno>

#include "platform/rapi/DevicePath.h"
#include "platform/rapi/Rapi.h"
#include "platform/rapi/RapiConnection.h"

namespace brisvel::rapi {
namespace {

RapiConnection& Connection() {
    return RapiConnection::Process();
}

// Finds a named entry of the connected device; false with the errors recorded.
bool Find(std::u16string_view name, DeviceEntry& entry) {
    const RapiDevice* device = Connection().Device();
    if (device == nullptr) return false;
    DevicePath path;
    if (!DevicePath::Parse(name, path)) return Connection().Fail(ERROR_INVALID_PARAMETER);
    uint32_t error = path.Resolve(device->RootFd(), entry);
    return error == ERROR_SUCCESS || Connection().Fail(error);
}

// Opens an existing file and locks it as an open of the device would (shared to read, exclusive
// to write): 32 while the device has it open without sharing.
UniqueFd OpenLocked(const DeviceEntry& entry, int flags, bool exclusive, uint32_t& error) {
    UniqueFd fd(
        ::openat(entry.folder.Get(), entry.name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.Valid()) {
        error = DeviceErrorOf(errno);
    } else if (::flock(fd.Get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        error = ERROR_SHARING_VIOLATION;
        fd.Reset();
    }
    return fd;
}

bool SameFolder(const DeviceEntry& a, const DeviceEntry& b) {
    struct stat sa {
    }, sb{};
    return ::fstat(a.folder.Get(), &sa) == 0 && ::fstat(b.folder.Get(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Copies what one open file holds from where it stands to another.
bool CopyContent(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

}  // namespace

int32_t CeDeleteFile(std::u16string_view name) {
    DeviceEntry entry;
    if (!Find(name, entry)) return false;
    if (!entry.exists) return Connection().Fail(ERROR_FILE_NOT_FOUND);
    if (entry.isFolder) return Connection().Fail(ERROR_ACCESS_DENIED);
    uint32_t error = ERROR_SUCCESS;
    if (!OpenLocked(entry, O_RDONLY, true, error).Valid()) return Connection().Fail(error);
    if (::unlinkat(entry.folder.Get(), entry.name.c_str(), 0) != 0)
        return Connection().Fail(DeviceErrorOf(errno));
    return true;
}

int32_t CeMoveFile(std::u16string_view oldName, std::u16string_view newName) {
    DeviceEntry from, to;
    if (!Find(oldName, from) || !Find(newName, to)) return false;
    if (!from.exists) return Connection().Fail(ERROR_FILE_NOT_FOUND);
    // The same entry under another case is a rename to the case given.
    bool sameEntry = to.exists && SameFolder(from, to) && to.name == from.name;
    if (to.exists && !sameEntry) return Connection().Fail(ERROR_ALREADY_EXISTS);
    DevicePath target;
    DevicePath::Parse(newName, target);
    const std::string& newLeaf = target.Names().back();
    if (::renameat2(from.folder.Get(), from.name.c_str(), to.folder.Get(), newLeaf.c_str(),
                    sameEntry ? 0 : RENAME_NOREPLACE) != 0)
        return Connection().Fail(DeviceErrorOf(errno));
    return true;
}

int32_t CeCopyFile(std::u16string_view source, std::u16string_view destination,
                   int32_t failIfExists) {
    DeviceEntry from, to;
    if (!Find(source, from) || !Find(destination, to)) return false;
    if (!from.exists) return Connection().Fail(ERROR_FILE_NOT_FOUND);
    if (from.isFolder || to.isFolder) return Connection().Fail(ERROR_ACCESS_DENIED);
    if (to.exists && failIfExists) return Connection().Fail(ERROR_FILE_EXISTS);
    uint32_t error = ERROR_SUCCESS;
    UniqueFd in = OpenLocked(from, O_RDONLY, false, error);
    UniqueFd out = in.Valid() ? OpenLocked(to, O_WRONLY | O_CREAT, true, error) : UniqueFd();
    if (!out.Valid()) return Connection().Fail(error);
    struct stat sin {
    }, sout{};
    if (::fstat(in.Get(), &sin) != 0 || ::fstat(out.Get(), &sout) != 0)
        return Connection().Fail(DeviceErrorOf(errno));
    if (!Connection().Device()->HasRoom(sin.st_size - sout.st_size))
        return Connection().Fail(ERROR_DISK_FULL);
    if (::ftruncate(out.Get(), 0) != 0 || !CopyContent(in.Get(), out.Get()))
        return Connection().Fail(DeviceErrorOf(errno));
    timespec times[2] = {sin.st_atim, sin.st_mtim};
    ::futimens(out.Get(), times);  // a copy that keeps its own times is still a copy: passed over
    return true;
}

int32_t CeCreateDirectory(std::u16string_view path, const void* /*security*/) {
    DeviceEntry entry;
    if (!Find(path, entry)) return false;
    if (entry.exists) return Connection().Fail(ERROR_ALREADY_EXISTS);
    if (::mkdirat(entry.folder.Get(), entry.name.c_str(), 0777) != 0)
        return Connection().Fail(DeviceErrorOf(errno));
    return true;
}

}  // namespace brisvel::rapi
