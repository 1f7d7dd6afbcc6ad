// AtomicFile: a whole file written beside the old one and renamed over it, every step checked.
#include "brisvel/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <random>

#include "brisvel/Error.h"
#include "platform/paths/Paths.h"

namespace brisvel::AtomicFile {
namespace {

constexpr const char* kSource = "AtomicFile";
// Temporary files are ".<name>.<random>.tmp" beside the file they replace.
constexpr const char* kTempSuffix = ".tmp";
// Bounds the walk in ResolveTarget, so links that form a circle end in ELOOP instead of looping
// forever.
constexpr int kMaxLinks = 40;

[[noreturn]] void RaiseSystem(const std::string& what, const std::string& path, int err) {
    RaiseErrno(kSource, what, path, err);
}

// Gives "." for "a.pdb", "/" for "/a.pdb" and "/x" for "/x/a.pdb", so a "/" and a name can be
// appended to the result.
std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string NameOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Makes a collision unlikely but does not rule it out; the exclusive open in CreateTemporary does
// that. RemoveMatching counts on exactly ten characters here, so both must change together.
std::string RandomPart() {
    static thread_local std::mt19937_64 random(std::random_device{}() ^
                                               static_cast<uint64_t>(::getpid()) << 32);
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    for (int i = 0; i < 10; ++i) text.push_back(digits[random() % 36]);
    return text;
}

// A single write may take fewer bytes than asked, so it repeats from where the last one stopped. A
// write that takes nothing is raised as EIO, as the loop would otherwise never end.
void WriteAll(int fd, const uint8_t* data, size_t size, const std::string& path) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RaiseSystem("cannot write", path, errno);
        if (n == 0) RaiseSystem("cannot write", path, EIO);
        done += static_cast<size_t>(n);
    }
}

// Removes the temporary file unless the write got as far as the rename.
struct TempGuard {
    std::string path;
    // -1 means there is nothing to close. Write resets it after closing, because the same number
    // may by then belong to another open file.
    int fd = -1;
    ~TempGuard() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

// Follows links by hand because a rename over a link would replace the link itself, not the file
// it leads to. A path that does not exist is returned as it stands, so a link to a missing file
// leads to that file being created.
std::string ResolveTarget(const std::string& path) {
    std::string target = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) RaiseSystem("cannot read the link", target, errno);
        link.resize(static_cast<size_t>(n));
        // A relative link counts from the folder of the link, not the working directory: "/x/a"
        // linking to "b/c" gives "/x/b/c".
        target = link.front() == '/' ? link : FolderOf(target) + "/" + link;
    }
    RaiseSystem("cannot follow the links of", path, ELOOP);
}

// The file goes in the target's own folder because a rename cannot cross file systems. The caller
// owns the returned descriptor and the file named in tempPath.
int CreateTemporary(const std::string& path, std::string& tempPath) {
    const std::string stem = FolderOf(path) + "/." + NameOf(path) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // With O_EXCL a name already taken fails with EEXIST, and only that failure leads to
        // another try. Mode 0600 keeps the content private until Write sets the final permissions.
        tempPath = stem + RandomPart() + kTempSuffix;
        const int fd =
            ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST) RaiseSystem("cannot create a new file beside", path, errno);
    }
    RaiseSystem("cannot create a new file beside", path, EEXIST);
}

// Returns 0 or the errno rather than raising. After a failure, bytes holds what was read before
// it.
int ReadAll(int fd, std::string& bytes) {
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

int Read(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = ReadAll(fd, bytes);
    ::close(fd);
    return err;
}

// A rename changes the folder, so the folder must be flushed as well before the new name is sure
// to survive a crash.
void SyncFolderOf(const std::string& path) {
    const std::string folder = FolderOf(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) RaiseSystem("cannot open the folder", folder, errno);
    const int result = ::fsync(fd);
    // Saved at once, because the close below may change errno.
    const int err = errno;
    ::close(fd);
    // Some file systems cannot flush a folder at all; that is not a failed write.
    if (result != 0 && err != EINVAL && err != ENOTSUP)
        RaiseSystem("cannot flush the folder", folder, err);
}

void Write(const std::string& path, std::span<const uint8_t> bytes,
           const AtomicWriteOptions& options) {
    // From here on only the resolved target is used, so the temporary file, the rename and the
    // folder flush all concern the same folder.
    const std::string target = ResolveTarget(path);
    if (options.MakeFolders && !platform::MakeFolders(FolderOf(target)))
        RaiseSystem("cannot make the folder", FolderOf(target), errno != 0 ? errno : EACCES);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // Only ENOENT means a new file. After another failure the old file's type and mode are
    // unknown, so nothing is replaced.
    if (!exists && errno != ENOENT) RaiseSystem("cannot read the state of", target, errno);
    if (exists && !S_ISREG(old.st_mode))
        Raise(errPermission, kSource, target + " is not a plain file; it is not replaced");
    // No write permission for anyone counts too: a superuser passes every access check.
    if (exists && ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
        Raise(errPermission, kSource, target + " is read-only; it is not replaced");

    // Declared before the file is created, so a raise in a later step closes and removes it and
    // leaves the old file in place.
    TempGuard temp;
    temp.fd = CreateTemporary(target, temp.path);
    // The mask can only be read by setting it, so it is put back right away.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // fchmod ignores the umask, so it is applied by hand for a new file: Mode 0666 with mask 022
    // gives 0644. An existing file passes its own mode on.
    const mode_t mode = exists ? (old.st_mode & 07777) : (options.Mode & 07777 & ~mask);
    if (::fchmod(temp.fd, mode) != 0)
        RaiseSystem("cannot set the permissions of", temp.path, errno);
    WriteAll(temp.fd, bytes.data(), bytes.size(), temp.path);
    // Comes after WriteAll, since writing would set the time anew. A negative ModifiedNs leaves it
    // alone; 1500000000 splits into 1 s and 500000000 ns. UTIME_OMIT keeps the access time
    // unchanged.
    if (options.ModifiedNs >= 0) {
        timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(options.ModifiedNs / 1000000000);
        times[1].tv_nsec = static_cast<long>(options.ModifiedNs % 1000000000);
        if (::futimens(temp.fd, times) != 0)
            RaiseSystem("cannot set the time of", temp.path, errno);
    }
    // Runs while the target still has its old content, and before the flush, so what the callback
    // changes through the descriptor is flushed too.
    if (options.BeforePublish) options.BeforePublish(temp.fd);
    // The content must reach the disk before the rename; otherwise a crash could leave the
    // target's name on an incomplete file.
    if (::fsync(temp.fd) != 0) RaiseSystem("cannot flush", temp.path, errno);
    const int closed = ::close(temp.fd);
    // Cleared before the result is checked, so the guard does not close the descriptor again when
    // close reports an error.
    temp.fd = -1;
    if (closed != 0) RaiseSystem("cannot close", temp.path, errno);
    if (::rename(temp.path.c_str(), target.c_str()) != 0)
        RaiseSystem("cannot replace", target, errno);
    temp.path.clear();  // published: nothing to remove
    // A raise from here comes after the new content has taken the target's place.
    SyncFolderOf(target);
}

void Write(const std::string& path, std::string_view bytes, const AtomicWriteOptions& options) {
    Write(path,
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
          options);
}

namespace {

// Removes, in `folder`, the temporary files CreateTemporary made (".<name>.<ten characters>.tmp")
// whose name starts with `prefix` and that are older than a minute.
void RemoveMatching(const std::string& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.c_str());
    // Clean-up is best effort: a folder that cannot be opened is passed over silently.
    if (dir == nullptr) return;
    const time_t now = std::time(nullptr);
    // Fourteen characters: ".tmp" and the ten random ones. With the leading dot, a name of at
    // least one character and the dot after it, the shortest match has 17.
    const size_t suffix = std::strlen(kTempSuffix) + 10;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The "." before the ten characters ends the name of the file the write replaced.
        if (name.size() < prefix.size() + suffix || name.size() < suffix + 3 ||
            name.compare(0, prefix.size(), prefix) != 0 || name[name.size() - suffix - 1] != '.' ||
            name.compare(name.size() - 4, 4, kTempSuffix) != 0)
            continue;
        struct stat st {};
        const std::string full = folder + "/" + name;
        // The age check spares files that another process may still be writing, and lstat keeps a
        // link from being judged by what it points to.
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > 60)
            ::unlink(full.c_str());
    }
    ::closedir(dir);
}

}  // namespace

void RemoveLeftovers(const std::string& path) {
    RemoveMatching(FolderOf(path), "." + NameOf(path) + ".");
}

void RemoveLeftoversIn(const std::string& folder) {
    // Every temporary name starts with a dot, so this prefix matches the leftovers of any file in
    // the folder.
    RemoveMatching(folder, ".");
}

}  // namespace brisvel::AtomicFile
