// The freedesktop.org trash: a .trashinfo is made first (exclusively, which reserves the name),
// then the file is renamed into files/ (or copied, when the trash is on another file system).
#include "brisvel/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/paths/Paths.h"

namespace brisvel::Trash {
namespace {

// The Path= value: the absolute path with every byte outside the unreserved set escaped.
std::string EscapePath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string LocalStamp() {
    time_t now = time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

// name, then stem.2.ext, stem.3.ext, ...
std::string Candidate(const std::string& name, int n) {
    if (n == 1) return name;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n);
    return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string Folder() {
    const char* data = getenv("XDG_DATA_HOME");
    if (data != nullptr && *data == '/') return std::string(data) + "/Trash";
    const char* home = getenv("HOME");
    return std::string(home != nullptr && *home != '\0' ? home : "/tmp") + "/.local/share/Trash";
}

bool MoveToTrash(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path source = fs::absolute(path, ec);
    if (ec || !fs::exists(fs::symlink_status(source, ec))) return false;
    // The folder part resolved, the last component kept as it is (a link is trashed, not its
    // target).
    fs::path parent = fs::weakly_canonical(source.parent_path(), ec);
    if (ec) return false;
    std::string name = source.filename().string();
    std::string original = (parent / name).string();

    std::string trash = Folder();
    if (!platform::MakeFolders(trash + "/files") || !platform::MakeFolders(trash + "/info"))
        return false;
    std::string info =
        "[Trash Info]\nPath=" + EscapePath(original) + "\nDeletionDate=" + LocalStamp() + "\n";
    for (int n = 1; n < 10000; ++n) {
        std::string entry = Candidate(name, n);
        std::string infoPath = trash + "/info/" + entry + ".trashinfo";
        std::string target = trash + "/files/" + entry;
        int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        bool written = WriteAll(fd, info);
        ::close(fd);
        struct stat st {};
        if (written && ::lstat(target.c_str(), &st) != 0) {
            if (::rename(original.c_str(), target.c_str()) == 0) return true;
            if (errno == EXDEV) {
                fs::copy(original, target,
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
                if (!ec && fs::remove_all(original, ec) > 0 && !ec) return true;
                fs::remove_all(target, ec);
            }
            ::unlink(infoPath.c_str());
            return false;
        }
        ::unlink(infoPath.c_str());
        if (!written) return false;
        // a stray file without its .trashinfo holds this name: try the next one
    }
    return false;
}

}  // namespace brisvel::Trash
