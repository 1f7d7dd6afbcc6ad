// cFileIO members that work on whole files: temporary files, move, copy, rename, the trash and the
// atomic replacement of the content.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "brisvel/Trash.h"
#include "common/IgnoreErrors.h"
#include "common/Text.h"
#include "files/FileTimes.h"
#include "files/cFileIO.h"
#include "platform/paths/Paths.h"

namespace brisvel {
namespace {

std::string WithSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Copies a file, replacing the destination, with the source's access and modification times.
bool CopyWithTimes(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::equivalent(from, to, ec)) return false;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) || ec) return false;
    struct stat st {};
    if (::stat(from.c_str(), &st) == 0) {
        timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, to.c_str(), times, 0);
    }
    return true;
}

// The folder a move or copy goes to, made when missing; empty when it cannot be.
std::string DestinationFolder(const std::string& NewPath) {
    std::string folder = WithSlashes(NewPath);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || !platform::MakeFolders(folder)) return {};
    return folder;
}

}  // namespace

// While another object or program holds the file open (without sharing), it is not moved,
// copied, renamed or deleted from under it. The lock is held until the operation is done.
class cFileIO::SharingCheck {
  public:
    explicit SharingCheck(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) held_ = errno == EWOULDBLOCK;
    }
    ~SharingCheck() {
        if (fd_ >= 0) ::close(fd_);
    }
    SharingCheck(const SharingCheck&) = delete;
    SharingCheck& operator=(const SharingCheck&) = delete;
    bool HeldElsewhere() const { return held_; }

  private:
    int fd_;
    bool held_ = false;
};

// Every failure is passed over.
void cFileIO::DeleteFile() {
    IgnoreErrors([&] {
        CloseFile();
        std::string path = SystemPath();
        SharingCheck sharing(path);
        if (!sharing.HeldElsewhere()) ::unlink(path.c_str());
    });
}

void cFileIO::SetTempFileInfo(const std::string& TempPrefix) {
    tempFileName_.clear();
    std::string prefix = CharLeft(TempPrefix.empty() ? std::string("bvl") : TempPrefix, 3);
    prefix = platform::CleanPathComponent(prefix);  // a prefix never leaves the TEMP folder
    std::string folder = platform::TempFolder();
    // Numbers from 1 to FFFF, starting from the clock, each tried until a name is free.
    auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    unsigned start = static_cast<unsigned>((ticks ^ (ticks >> 16) ^ ::getpid()) & 0xFFFF);
    for (unsigned i = 0; i < 0x10000; ++i) {
        unsigned number = (start + i) & 0xFFFF;
        if (number == 0) continue;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", number);
        std::string path = folder + "/" + prefix + hex + ".TMP";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            tempFileName_ = path;
            FullFileName(path);
            return;
        }
        if (errno != EEXIST) return;
    }
}

bool cFileIO::OpenTempFile(const std::string& sReadWrite, const std::string& OverridePath,
                           const std::string& TempPrefix) {
    SetTempFileInfo(TempPrefix);
    if (tempFileName_.empty()) return false;  // no temporary file could be made
    cursor_ = 0;
    return OpenFile(tempFileName_, sReadWrite, OverridePath);
}

// Moving, copying and renaming end at the first failure, which is passed over: the result is
// then false.
bool cFileIO::MoveFile(const std::string& NewPath) {
    bool moved = false;
    IgnoreErrors([&] {
        if (IsOpen()) return;  // held without sharing
        std::string from = SystemPath();
        SharingCheck sharing(from);
        if (!IsRegularFile(from) || sharing.HeldElsewhere()) return;
        std::string folder = DestinationFolder(NewPath);
        if (folder.empty()) return;
        std::string to = folder + "/" + fileName_;
        if (::rename(from.c_str(), to.c_str()) != 0) {
            if (errno != EXDEV || !CopyWithTimes(from, to)) return;
            ::unlink(from.c_str());
        }
        folder_ = NewPath;
        folderSet_ = true;
        folderSeparator_ = 0;
        moved = true;
    });
    return moved;
}

bool cFileIO::CopyFile(const std::string& NewPath) {
    bool copied = false;
    IgnoreErrors([&] {
        if (IsOpen()) return;
        std::string from = SystemPath();
        SharingCheck sharing(from);
        if (!IsRegularFile(from) || sharing.HeldElsewhere()) return;
        std::string folder = DestinationFolder(NewPath);
        if (folder.empty()) return;
        copied = CopyWithTimes(from, folder + "/" + fileName_);
    });
    return copied;
}

bool cFileIO::RenameFile(const std::string& newName) {
    bool renamed = false;
    IgnoreErrors([&] {
        CloseFile();
        // The new name stays in the folder: no separators, not "." or "..".
        if (newName.empty() || newName == "." || newName == ".." ||
            newName.find_first_of("\\/") != std::string::npos)
            return;
        std::string from = SystemPath();
        SharingCheck sharing(from);
        if (sharing.HeldElsewhere()) return;
        if (newName == fileName_) {
            renamed = IsRegularFile(from);
            return;
        }
        std::string to = WithSlashes(FilePath() + newName);
        // An existing file of the new name is never replaced.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS) return;
            struct stat st {};
            if (::lstat(to.c_str(), &st) == 0 || ::rename(from.c_str(), to.c_str()) != 0) return;
        }
        fileName_ = newName;
        renamed = true;
    });
    return renamed;
}

// The content through AtomicFile, with the modification and creation times it is to have.
void cFileIO::ReplaceContent(const std::vector<uint8_t>& bytes, Date created, Date modified) {
    ClearError();
    if (IsOpen()) Raise(errApplication, "cFileIO", FullFileName() + " is open; it is not replaced");
    const std::string path = SystemPath();
    try {
        AtomicWriteOptions options;
        if (modified.Value() != 0.0) options.ModifiedNs = modified.ToUnixLocal() * 1000000000;
        // The creation time travels in the new file's attribute, flushed with its content.
        options.BeforePublish = [&created](int fd) {
            WriteFileTimes(fd, FileTimes{created, Date(), Date()});
        };
        AtomicFile::RemoveLeftovers(path);
        AtomicFile::Write(path, std::span<const uint8_t>(bytes), options);
    } catch (const Error& e) {
        lastErrno_ = e.Number() == errDiskFull     ? ENOSPC
                     : e.Number() == errPermission ? EACCES
                                                   : EIO;
        failure_ = e.Description();
        throw;
    }
    created_ = created;
    modified_ = modified;
}

// Ends at the first failure, which is passed over; nothing is reported.
void cFileIO::Recycle(int32_t Action, bool /*Confirm*/) {
    IgnoreErrors([&] {
        if (IsOpen()) return;  // held without sharing: the shell could not take it either
        std::string path = SystemPath();
        SharingCheck sharing(path);
        if (sharing.HeldElsewhere()) return;
        if (Action == 1)
            Trash::MoveToTrash(path);
        else
            ::unlink(path.c_str());
    });
}

}  // namespace brisvel
