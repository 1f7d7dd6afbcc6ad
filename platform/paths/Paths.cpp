// Host paths and the user name over POSIX.
#include "platform/paths/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace brisvel::platform {
namespace {

// Works out the program's folders from environment variables, with fixed fallbacks, and supplies
// the user name and file-name cleaning. A variable set to an empty text counts as unset
// throughout. BrisvelHome builds on the executable's folder and creates the folder it settles on,
// unless that is the executable's own.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = getenv(name);
    return v != nullptr && *v != '\0' ? std::string(v) : fallback;
}

// Keeps a lone "/", so the root does not become an empty path.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

bool MakeFolders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Checks the outcome itself, because create_directories also returns false for a folder that
    // already exists.
    return std::filesystem::is_directory(path, ec);
}

std::string ExecutablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string ExecutableFolder() {
    return std::filesystem::path(ExecutablePath()).parent_path().string();
}

std::string BrisvelHome() {
    std::string home = EnvOr("BRISVEL_HOME", "");
    if (home.empty()) {
        std::error_code ec;
        std::string exeFolder = ExecutableFolder();
        // A Brisvel.ini beside the executable makes that folder the home, but only when
        // BRISVEL_HOME is not set.
        if (!exeFolder.empty() && std::filesystem::is_regular_file(exeFolder + "/Brisvel.ini", ec))
            return exeFolder;
        std::string data = EnvOr("XDG_DATA_HOME", EnvOr("HOME", "/tmp") + "/.local/share");
        home = data + "/brisvel";
    }
    home = WithoutTrailingSlash(home);
    MakeFolders(home);
    return home;
}

std::string TempFolder() {
    return WithoutTrailingSlash(EnvOr("TEMP", EnvOr("TMPDIR", "/tmp")));
}

bool SystemUserName(std::string& name) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr)
        return false;
    name = found->pw_name;
    return true;
}

std::string CleanPathComponent(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters.
        unsigned char u = static_cast<unsigned char>(c);
        out.push_back(c == '/' || c == '\\' || u < 0x20 || u == 0x7F ? '_' : c);
    }
    // These names would denote a folder itself or its parent; "a/.." has already become "a_..".
    if (out.empty() || out == "." || out == "..") out = "_";
    return out;
}

}  // namespace brisvel::platform
