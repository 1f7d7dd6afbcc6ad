// cFileIO over POSIX: names, modes, the cursor, positioned transfers and dates. Temporary
// files, moving, copying and the trash are in cFileIOManage.cpp; INI access in cFileIOIni.cpp.
#include "files/cFileIO.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "brisvel/Error.h"
#include "common/IgnoreErrors.h"
#include "encoding/AnsiCodePage.h"
#include "files/FileText.h"
#include "files/FileTimes.h"
#include "platform/paths/Paths.h"

namespace brisvel {
namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Number and description of a system failure, for the error record.
Error SystemError(int number, int err) {
    return Error(number, "cFileIO", std::strerror(err));
}

}  // namespace

cFileIO::~cFileIO() {
    CloseFile();
}

// ---- names ----------------------------------------------------------------------------------

std::string cFileIO::Folder() const {
    if (!folderSet_) {
        folder_ = platform::BrisvelHome();
        folderSet_ = true;
    }
    return folder_;
}

void cFileIO::FullFileName(const std::string& stFileName) {
    // The name follows the last separator of either kind; the folder keeps that separator.
    size_t cut = stFileName.find_last_of("\\/");
    if (cut == std::string::npos) {
        fileName_ = stFileName;
        if (folderSet_ && folder_.empty()) folderSet_ = false;  // back to the Brisvel home
        return;
    }
    folder_ = stFileName.substr(0, cut + 1);
    folderSet_ = true;
    folderSeparator_ = 0;
    fileName_ = stFileName.substr(cut + 1);
}

std::string cFileIO::FullFileName() const {
    return FilePath() + fileName_;
}

std::string cFileIO::FilePath() const {
    std::string folder = Folder();
    if (folder.empty() || IsSeparator(folder.back())) return folder;
    return folder + (folderSeparator_ != 0 ? folderSeparator_ : '/');
}

void cFileIO::FilePath(const std::string& path) {
    folder_ = path;
    folderSet_ = true;
    folderSeparator_ = 0;
    if (!folder_.empty() && IsSeparator(folder_.back())) {
        folderSeparator_ = folder_.back();
        folder_.pop_back();
    }
}

std::string cFileIO::FileNameNoExt() const {
    size_t dot = fileName_.rfind('.');
    return dot == std::string::npos ? fileName_ : fileName_.substr(0, dot);
}

std::string cFileIO::FileExt() const {
    size_t dot = fileName_.rfind('.');
    return dot == std::string::npos ? std::string() : fileName_.substr(dot + 1);
}

void cFileIO::FileExt(const std::string& extension) {
    RenameFile(FileNameNoExt() + "." + extension);
}

std::string cFileIO::SystemPath() const {
    std::string path = FullFileName();
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

void cFileIO::ValidateDirectory(const std::string& sValidatePath) {
    std::string path = sValidatePath.empty() ? FilePath() : sValidatePath;
    for (char& c : path)
        if (c == '\\') c = '/';
    // Each level in turn; one that cannot be made is passed over (the next one then fails too).
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0777);
    ::mkdir(path.c_str(), 0777);
}

// Every failure is passed over.
void cFileIO::ValidateFile(const std::string& sValidateFileName) {
    IgnoreErrors([&] {
        if (OpenFile(sValidateFileName, "RW")) {
            cursor_ = FileSize();
            CloseFile();
        }
    });
}

// ---- open and close -------------------------------------------------------------------------

bool cFileIO::OpenFile(const std::string& stFileName, const std::string& sReadWrite,
                       const std::string& OverridePath) {
    ClearError();
    std::string shownPath = stFileName;
    bool opened = false;
    try {
        if (IsOpen()) CloseFile();  // the held file is closed rather than leaked
        if (!stFileName.empty()) {
            FullFileName(stFileName);
            if (!OverridePath.empty()) {
                folder_ = OverridePath;
                folderSet_ = true;
                folderSeparator_ = 0;
            }
        }
        shownPath = FullFileName();

        int flags = O_RDONLY;
        bool truncate = false, writable = false, readable = true;
        if (sReadWrite.empty() || sReadWrite == "RW" || sReadWrite == "WR") {
            flags = O_RDWR | O_CREAT;
            truncate = writable = true;
        } else if (sReadWrite == "W") {
            flags = O_WRONLY | O_CREAT;
            truncate = writable = true;
            readable = false;
        }
        const std::string path = SystemPath();
        int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
        if (fd < 0) return OpenFailed(errno, "cannot open " + shownPath);
        // A conflicting open elsewhere is waited for a bounded time: readers share the file,
        // a writer holds it alone.
        try {
            FileLock::LockDescriptor(fd, writable ? FileLock::kExclusive : FileLock::kShared, path,
                                     lockWait_);
        } catch (const Error& e) {
            ::close(fd);
            lastErrno_ = e.Number() == FileLock::kErrLocked ? EWOULDBLOCK : EIO;
            failure_ = e.Description();  // names the file and says who holds it
            return false;
        }
        // Files of 2 GiB and more lie outside the 32-bit positions and are never opened for
        // writing, so that the cut at close cannot shorten them.
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            return OpenFailed(err, "cannot read the state of " + shownPath);
        }
        if (!S_ISREG(st.st_mode) || (writable && st.st_size > INT32_MAX)) {
            ::close(fd);
            return OpenFailed(S_ISDIR(st.st_mode) ? EISDIR : (S_ISREG(st.st_mode) ? EFBIG : EINVAL),
                              "cannot open " + shownPath);
        }
        fd_ = fd;
        opened = true;
        truncateOnClose_ = truncate;
        writable_ = writable;
        readable_ = readable;
        written_ = false;
        utf16_ = false;
        if (readable_) {
            uint8_t mark[2] = {0, 0};
            ssize_t got = 0;
            do {
                got = ::pread(fd_, mark, 2, 0);
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                // The first read of the file already fails: it is not opened as if it were fine.
                const int err = errno;
                ::close(fd_);
                fd_ = -1;
                opened = false;
                return OpenFailed(err, "cannot read " + shownPath);
            }
            if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE)
                utf16_ = true;
            else
                cursor_ = 0;
            ReadTimes();
        }
        return true;
    } catch (const std::exception& e) {
        RecordError("modMain.OpenFile(" + shownPath + "):", e);
    }
    return opened;
}

bool cFileIO::OpenFailed(int err, const std::string& what) {
    Failed(err, what);
    openFoundNoFile_ = err == ENOENT;
    return false;
}

void cFileIO::Failed(int err, const std::string& what) {
    lastErrno_ = err;
    failure_ = what + ": " + std::strerror(err);
}

void cFileIO::CloseFile() {
    if (!IsOpen()) return;
    ClearError();
    try {
        if (writable_ && truncateOnClose_) {
            // Cut at the cursor; a file already of that length is left untouched (and keeps its
            // modification time).
            struct stat st {};
            off_t end = cursor_ < 0 ? 0 : cursor_;
            if (::fstat(fd_, &st) == 0 && st.st_size != end) {
                if (::ftruncate(fd_, end) != 0) {
                    Failed(errno, "cannot cut " + FullFileName());
                    throw SystemError(errDeviceIo, lastErrno_);
                }
                written_ = true;
            }
        }
        if (writable_ && written_ && flushOnClose_ && ::fsync(fd_) != 0) {
            Failed(errno, "cannot flush " + FullFileName());
            throw SystemError(errDeviceIo, lastErrno_);
        }
    } catch (const Error& e) {
        RecordError("modMain.CloseFile():", e);
    }
    ::close(fd_);
    fd_ = -1;
    writable_ = readable_ = truncateOnClose_ = written_ = false;
}

int32_t cFileIO::FileSize() {
    struct stat st {};
    if (!IsOpen() || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(st.st_size)));
}

// ---- transfers ------------------------------------------------------------------------------

int32_t cFileIO::ResolvePosition(int32_t iOffSet) {
    int32_t position = iOffSet == -1 ? cursor_ : (iOffSet < 0 ? 0 : iOffSet);
    if (position < 0) position = 0;  // a cursor set below 0 reads and writes from the start
    if (position == 0 && utf16_) position = 2;
    cursor_ = position;
    return position;
}

void cFileIO::RecordError(const std::string& prefix, const std::exception& e) {
    filetext::RecordCaught(prefix, e, errorNo_, errorMsg_);
}

// A failed read is not recorded as an error (the cursor shows what came); the checked view
// tells it.
size_t cFileIO::ReadFully(uint8_t* to, int64_t position, size_t count) {
    size_t done = 0;
    while (IsOpen() && done < count) {
        ssize_t n = ::pread(fd_, to + done, count - done,
                            static_cast<off_t>(position) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            Failed(errno, "cannot read " + FullFileName() + " at " +
                              std::to_string(position + static_cast<int64_t>(done)));
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t cFileIO::ReadAt(uint8_t* to, uint32_t offset, uint32_t size) {
    ClearError();
    return ReadFully(to, offset, size);
}

void cFileIO::ReadByteArray(std::vector<uint8_t>& ByteArray, int32_t iOffSet,
                            int32_t llgBytesToRead, const std::string& /*ReadOption*/) {
    ClearError();
    try {
        int32_t position = ResolvePosition(iOffSet);
        int32_t size = FileSize();
        int64_t count = llgBytesToRead;
        if (count == 0) {
            count = size;
        } else if (position == size) {
            return;  // nothing after the end: the caller's array stays as it was
        }
        if (count > static_cast<int64_t>(size) - position) count = int64_t{size} - position;
        if (count < 0) count = 0;

        std::vector<uint8_t> bytes(static_cast<size_t>(count));
        const size_t done = ReadFully(bytes.data(), position, bytes.size());
        bytes.resize(done);
        cursor_ = position + static_cast<int32_t>(done);
        if (utf16_) {
            // 16-bit little-endian characters, one byte each: 1 to 255 as themselves, others
            // through the ANSI code page.
            std::vector<uint8_t> narrow;
            narrow.reserve(done / 2 + 1);
            for (size_t i = 0; i < done; i += 2) {
                char32_t c = bytes[i] | (i + 1 < done ? bytes[i + 1] << 8 : 0);
                narrow.push_back(c <= 0xFF ? static_cast<uint8_t>(c)
                                           : AnsiCodePage::FromCodePoint(c));
            }
            bytes = std::move(narrow);
        }
        ByteArray = std::move(bytes);
    } catch (const std::exception& e) {
        RecordError("modMain.ReadData():", e);
    }
}

void cFileIO::WriteRaw(int32_t position, const std::vector<uint8_t>& bytes) {
    if (static_cast<int64_t>(position) + static_cast<int64_t>(bytes.size()) > INT32_MAX) {
        Failed(EFBIG, "cannot write " + FullFileName() + " beyond 2 GiB");
        Raise(errOverflow, "cFileIO");  // beyond the 32-bit positions of the file model
    }
    size_t done = 0;
    int err = 0;
    while (done < bytes.size()) {
        if (!IsOpen()) {
            err = EBADF;
            break;
        }
        ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(position) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (done > 0) written_ = true;
    cursor_ = position + static_cast<int32_t>(done);
    // The cursor tells how far the write got; a short write is also recorded, so that a full
    // disk is not taken for success.
    if (err != 0) {
        Failed(err, "cannot write " + FullFileName() + " at " +
                        std::to_string(int64_t{position} + static_cast<int64_t>(done)));
        throw SystemError(ErrorNumberOfErrno(err), err);
    }
}

void cFileIO::WriteByteArray(const std::vector<uint8_t>& ByteArray, int32_t iOffSet,
                             const std::string& /*WriteOption*/) {
    ClearError();
    try {
        WriteRaw(ResolvePosition(iOffSet), ByteArray);
    } catch (const std::exception& e) {
        RecordError("modMain.WriteData():", e);
    }
}

// ---- dates ----------------------------------------------------------------------------------

void cFileIO::ReadTimes() {
    FileTimes times;
    if (!ReadFileTimes(fd_, times)) return;
    created_ = times.created;
    accessed_ = times.accessed;
    modified_ = times.modified;
}

void cFileIO::WriteTimes() {
    if (!IsOpen()) return;
    WriteFileTimes(fd_, FileTimes{created_, accessed_, modified_});
}

void cFileIO::CreateDateTime(Date value) {
    created_ = value;
    WriteTimes();
}

void cFileIO::ModifyDateTime(Date value) {
    modified_ = value;
    WriteTimes();
}

// ---- errors ---------------------------------------------------------------------------------

bool cFileIO::ReadErrorHandler(std::string& ErrorMsg, int32_t& ErrorNo) const {
    return filetext::ReportRecorded(errorMsg_, errorNo_, ErrorMsg, ErrorNo);
}

}  // namespace brisvel
