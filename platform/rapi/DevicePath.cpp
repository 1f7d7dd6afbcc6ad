// Parses device paths and walks them down the device folder, one folder at a time.
#include "platform/rapi/DevicePath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "brisvel/Utf8Text.h"
#include "platform/rapi/RapiTypes.h"
#include "platform/rapi/Utf16Text.h"

namespace brisvel::rapi {
namespace {

// Turns a device path into a list of names and then finds the entry they lead to. Parse splits the
// path and checks each name without touching the file system; Resolve opens each folder relative
// to the one before, using the spelling found on disk, and hands the last folder over still open,
// so the caller can work on the entry relative to it. Parse must succeed before Resolve is called,
// since a refused path leaves the names before the bad one in place.
bool ValidName(std::u16string_view name) {
    if (name == u"." || name == u"..") return false;
    for (char16_t c : name)
        if (c < 0x20 || std::u16string_view(u"<>:\"|?*").find(c) != std::u16string_view::npos)
            return false;
    return true;
}

// The name of the entry of `folder` that matches `name` without regard to case: the exact
// spelling when there is one, else the first match.
std::optional<std::string> FindNoCase(int folder, const std::string& name) {
    struct stat st {};
    // The exact name goes first because two entries may differ only in case. The link itself is
    // examined, so even a dangling one is found and Resolve can refuse it.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    // The listing gets a descriptor of its own because closedir closes it, while folder must stay
    // open for the caller.
    int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return std::nullopt;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view candidate = entry->d_name;
        if (candidate != "." && candidate != ".." && EqualsNoCase(candidate, name)) {
            // Copied because candidate points into the directory entry, which does not outlast
            // closedir.
            found = std::string(candidate);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

bool DevicePath::Parse(std::u16string_view path, DevicePath& out) {
    out.names_.clear();
    size_t start = 0;
    // The end of the path closes the last name, after which start passes the size and the loop
    // stops. "\Windows\\a" gives Windows and a; "" and "\" give no names, which is the root.
    while (start <= path.size()) {
        size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) end = path.size();
        std::u16string_view name = path.substr(start, end - start);
        if (!name.empty()) {
            if (!ValidName(name)) return false;
            out.names_.push_back(FromUtf16(name));
        }
        start = end + 1;
    }
    return true;
}

uint32_t DevicePath::Resolve(int rootFd, DeviceEntry& entry) const {
    // The root has no holding folder within the device, and names_.back() below needs at least one
    // name.
    if (IsRoot()) return ERROR_ACCESS_DENIED;
    UniqueFd folder(::openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) return DeviceErrorOf(errno);
    // All names but the last must be existing folders: for \a\b\c this opens a, then b.
    for (size_t i = 0; i + 1 < names_.size(); ++i) {
        auto name = FindNoCase(folder.Get(), names_[i]);
        if (!name) return ERROR_PATH_NOT_FOUND;
        struct stat st {};
        if (::fstatat(folder.Get(), name->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            return ERROR_ACCESS_DENIED;
        // A link put in place since is not followed either (ENOTDIR with O_DIRECTORY).
        UniqueFd next(
            ::openat(folder.Get(), name->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid()) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : DeviceErrorOf(errno);
        folder = std::move(next);
    }
    auto name = FindNoCase(folder.Get(), names_.back());
    // A missing last name still ends in success, with exists false, so a caller can create it in
    // the folder.
    entry.exists = name.has_value();
    entry.name = name.value_or(names_.back());
    entry.isFolder = false;
    if (entry.exists) {
        struct stat st {};
        if (::fstatat(folder.Get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return DeviceErrorOf(errno);
        if (S_ISLNK(st.st_mode)) return ERROR_ACCESS_DENIED;
        entry.isFolder = S_ISDIR(st.st_mode);
    }
    entry.folder = std::move(folder);
    return ERROR_SUCCESS;
}

// ENOENT means a missing file here (2); Resolve itself gives 3 when the missing name is a folder
// on the way.
uint32_t DeviceErrorOf(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ELOOP:  // a link
        case ENOTEMPTY:
            return ERROR_ACCESS_DENIED;
        case EWOULDBLOCK:
            return ERROR_SHARING_VIOLATION;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EINVAL:
        case ENAMETOOLONG:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_GEN_FAILURE;
    }
}

}  // namespace brisvel::rapi
