// The device interface: open files (create, read, write, position, size, times, close).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/rapi/DevicePath.h"
#include "platform/rapi/Rapi.h"
#include "platform/rapi/RapiConnection.h"

namespace brisvel::rapi {
namespace {

// Carries out the device's file calls on ordinary descriptors inside the device folder.
// CeCreateFile checks its arguments, resolves the name, opens and locks the file, and stores the
// descriptor with its access rights under a new handle. The later calls turn that handle back into
// the open file through FileOf, which first makes sure the device is still there, and reads and
// writes then check the stored rights. Position and size live in the descriptor itself, and growth
// is checked against the device's storage limit before a write or a new end of file. Error codes
// are kept on the connection through Fail.
RapiConnection& Connection() {
    return RapiConnection::Process();
}

// The open file behind a handle while the device is connected; null (errors recorded) otherwise.
OpenFile* FileOf(HANDLE handle) {
    // Device comes first because it closes the handles of a detached device; the lookup must not
    // find a file that is about to go.
    if (Connection().Device() == nullptr) return nullptr;
    return Connection().File(handle);
}

int64_t SizeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

bool ValidCreate(uint32_t access, uint32_t disposition) {
    // At least one of the two access bits must be set and no other. The range test relies on the
    // dispositions being consecutive, from CREATE_NEW (1) to TRUNCATE_EXISTING (5).
    return access != 0 && (access & ~(GENERIC_READ | GENERIC_WRITE)) == 0 &&
           disposition >= CREATE_NEW && disposition <= TRUNCATE_EXISTING;
}

bool Truncates(const DeviceEntry& entry, uint32_t disposition) {
    return entry.exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
}

// Why the disposition refuses the entry; 0 when it does not.
uint32_t Refusal(const DeviceEntry& entry, uint32_t disposition) {
    // Tested first, so a folder is refused as access denied under every disposition, even
    // CREATE_NEW.
    if (entry.isFolder) return ERROR_ACCESS_DENIED;
    bool mustExist = disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING;
    if (!entry.exists && mustExist) return ERROR_FILE_NOT_FOUND;
    if (entry.exists && disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
    return ERROR_SUCCESS;
}

// Opens the entry as the disposition says; -1 with the device error in `error`.
int OpenEntry(const DeviceEntry& entry, uint32_t access, uint32_t disposition, uint32_t& error) {
    error = Refusal(entry, disposition);
    if (error != ERROR_SUCCESS) return -1;
    // Emptying a file needs a writable descriptor even if the caller asked only to read. The
    // descriptor may therefore allow more than was asked for; the read and write flags in OpenFile
    // hold the caller to its own rights.
    bool write = (access & GENERIC_WRITE) != 0 || Truncates(entry, disposition);
    int flags = O_CLOEXEC | O_NOFOLLOW | (write ? O_RDWR : O_RDONLY);
    // O_EXCL makes the open fail if the name has appeared since it was resolved, instead of
    // quietly opening a file the disposition was not checked against.
    if (!entry.exists) flags |= O_CREAT | O_EXCL;
    int fd = ::openat(entry.folder.Get(), entry.name.c_str(), flags, 0666);
    if (fd < 0) error = DeviceErrorOf(errno);
    return fd;
}

}  // namespace

HANDLE CeCreateFile(std::u16string_view name, uint32_t access, uint32_t shareMode,
                    const void* /*security*/, uint32_t disposition, uint32_t /*attributes*/,
                    HANDLE /*templateFile*/) {
    const RapiDevice* device = Connection().Device();
    if (device == nullptr) return INVALID_HANDLE_VALUE;
    DevicePath path;
    if (!ValidCreate(access, disposition) || !DevicePath::Parse(name, path))
        return Connection().Fail(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
    DeviceEntry entry;
    uint32_t error = path.Resolve(device->RootFd(), entry);
    UniqueFd fd(error == ERROR_SUCCESS ? OpenEntry(entry, access, disposition, error) : -1);
    if (!fd.Valid()) return Connection().Fail(error), INVALID_HANDLE_VALUE;
    // Share mode 0 takes the file alone; any other value takes a shared lock. flock belongs to the
    // open, not the process, so two opens in this process conflict as well, and LOCK_NB reports
    // that at once instead of waiting.
    if (::flock(fd.Get(), (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return Connection().Fail(ERROR_SHARING_VIOLATION), INVALID_HANDLE_VALUE;
    // Done only once the lock is held: O_TRUNC in the open would empty a file that another handle
    // holds without sharing.
    if (Truncates(entry, disposition) && ::ftruncate(fd.Get(), 0) != 0)
        return Connection().Fail(DeviceErrorOf(errno)), INVALID_HANDLE_VALUE;
    return Connection().AddFile(
        OpenFile{std::move(fd), (access & GENERIC_READ) != 0, (access & GENERIC_WRITE) != 0});
}

int32_t CeReadFile(HANDLE handle, void* buffer, uint32_t count, uint32_t* done,
                   void* /*overlapped*/) {
    OpenFile* file = FileOf(handle);
    if (file == nullptr) return false;
    // A null buffer is accepted for a count of 0, where no byte is moved.
    if (done == nullptr || (buffer == nullptr && count > 0))
        return Connection().Fail(ERROR_INVALID_PARAMETER);
    if (!file->read) return Connection().Fail(ERROR_ACCESS_DENIED);
    *done = 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (*done < count) {
        ssize_t n = ::read(file->fd.Get(), bytes + *done, count - *done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Connection().Fail(DeviceErrorOf(errno));
        // The end of the file is a success with a short count: asking 16 bytes of a 10-byte file
        // reads 10, then 0, and returns true with *done at 10.
        if (n == 0) break;
        *done += static_cast<uint32_t>(n);
    }
    return true;
}

int32_t CeWriteFile(HANDLE handle, const void* buffer, uint32_t count, uint32_t* done,
                    void* /*overlapped*/) {
    OpenFile* file = FileOf(handle);
    if (file == nullptr) return false;
    if (done == nullptr || (buffer == nullptr && count > 0))
        return Connection().Fail(ERROR_INVALID_PARAMETER);
    if (!file->write) return Connection().Fail(ERROR_ACCESS_DENIED);
    *done = 0;
    // Only bytes past the present end count as growth: at position 10 in a 25-byte file, writing
    // 20 bytes asks for 5. An overwrite within the file gives 0 or less and passes.
    int64_t growth = ::lseek(file->fd.Get(), 0, SEEK_CUR) + count - SizeOf(file->fd.Get());
    if (!Connection().Device()->HasRoom(growth)) return Connection().Fail(ERROR_DISK_FULL);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    while (*done < count) {
        ssize_t n = ::write(file->fd.Get(), bytes + *done, count - *done);
        if (n < 0 && errno == EINTR) continue;
        // *done keeps the bytes written before the failure, so the caller can see how far it got.
        if (n <= 0) return Connection().Fail(n < 0 ? DeviceErrorOf(errno) : ERROR_DISK_FULL);
        *done += static_cast<uint32_t>(n);
    }
    return true;
}

uint32_t CeSetFilePointer(HANDLE handle, int32_t distance, int32_t* high, uint32_t method) {
    OpenFile* file = FileOf(handle);
    if (file == nullptr) return INVALID_SET_FILE_POINTER;
    // Without a high part the distance is a signed 32-bit number; with one, it is the unsigned low
    // half of a 64-bit move. So -1 alone moves back one byte, while -1 with a high part of 0 moves
    // forward 4294967295.
    int64_t move =
        high == nullptr
            ? int64_t{distance}
            : static_cast<int64_t>((uint64_t(uint32_t(*high)) << 32) | uint32_t(distance));
    int fd = file->fd.Get();
    int64_t base = method == FILE_BEGIN     ? 0
                   : method == FILE_CURRENT ? ::lseek(fd, 0, SEEK_CUR)
                   : method == FILE_END     ? SizeOf(fd)
                                            : -1;
    if (base < 0) return Connection().Fail(ERROR_INVALID_PARAMETER), INVALID_SET_FILE_POINTER;
    // Checked before the seek, so a refused move leaves the position where it was. A position past
    // the end is allowed and does not change the size by itself.
    if (base + move < 0) return Connection().Fail(ERROR_NEGATIVE_SEEK), INVALID_SET_FILE_POINTER;
    int64_t position = ::lseek(fd, base + move, SEEK_SET);
    if (position < 0) return Connection().Fail(DeviceErrorOf(errno)), INVALID_SET_FILE_POINTER;
    if (high != nullptr) *high = static_cast<int32_t>(position >> 32);
    return static_cast<uint32_t>(position);
}

int32_t CeSetEndOfFile(HANDLE handle) {
    OpenFile* file = FileOf(handle);
    if (file == nullptr) return false;
    if (!file->write) return Connection().Fail(ERROR_ACCESS_DENIED);
    int64_t position = ::lseek(file->fd.Get(), 0, SEEK_CUR);
    if (!Connection().Device()->HasRoom(position - SizeOf(file->fd.Get())))
        return Connection().Fail(ERROR_DISK_FULL);
    // Works both ways: at position 100 a 40-byte file grows by 60 zero bytes, and a 150-byte file
    // loses its last 50.
    if (::ftruncate(file->fd.Get(), position) != 0) return Connection().Fail(DeviceErrorOf(errno));
    return true;
}

uint32_t CeGetFileSize(HANDLE handle, uint32_t* high) {
    OpenFile* file = FileOf(handle);
    int64_t size = file == nullptr ? -1 : SizeOf(file->fd.Get());
    if (size < 0) return INVALID_FILE_SIZE;
    if (high != nullptr) *high = static_cast<uint32_t>(size >> 32);
    return static_cast<uint32_t>(size);
}

int32_t CeCloseHandle(HANDLE handle) {
    if (Connection().Device() == nullptr) return false;
    return Connection().Close(handle);
}

int32_t CeGetFileTime(HANDLE handle, FILETIME* created, FILETIME* accessed, FILETIME* written) {
    OpenFile* file = FileOf(handle);
    if (file == nullptr) return false;
    // Read into locals first, so a failure leaves the caller's times untouched and each of the
    // three may be null.
    FILETIME c, a, w;
    if (!Connection().Device()->ReadTimes(file->fd.Get(), c, a, w))
        return Connection().Fail(DeviceErrorOf(errno));
    if (created != nullptr) *created = c;
    if (accessed != nullptr) *accessed = a;
    if (written != nullptr) *written = w;
    return true;
}

int32_t CeSetFileTime(HANDLE handle, const FILETIME* created, const FILETIME* accessed,
                      const FILETIME* written) {
    OpenFile* file = FileOf(handle);
    if (file == nullptr) return false;
    if (!Connection().Device()->WriteTimes(file->fd.Get(), created, accessed, written))
        return Connection().Fail(DeviceErrorOf(errno));
    return true;
}

}  // namespace brisvel::rapi
