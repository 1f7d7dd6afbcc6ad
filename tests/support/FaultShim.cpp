// A preloaded library that fails one chosen file operation of a program: the n-th open, read,
// write, fsync or rename of one file (the file itself, or a temporary beside it whose name starts
// with the file's name, with or without a leading dot) returns an error or kills the process.
//
// Set in the environment of the program:
//   BRISVEL_FAULT_TARGET  absolute path of the file
//   BRISVEL_FAULT_REPORT  a file that receives one line per matching call ("read"), and
//                         "fired <op> <n>" when the fault is injected
//   BRISVEL_FAULT_OP      open | read | write | fsync | rename (absent: only count)
//   BRISVEL_FAULT_NTH     which call of that operation fails (1 is the first)
//   BRISVEL_FAULT_ACTION  EIO | ENOSPC | EACCES | KILL (before the call) | KILLAFTER (after it)
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace {

// Interposes the C library's file calls in a preloaded program and makes one chosen call on one
// file fail or end the process. The open wrappers match the path and mark the resulting descriptor
// in gTracked, so that the read, write and sync wrappers, which see only a number, know which
// calls concern the target. A matching call passes through Inject, which counts it per kind,
// reports it and decides whether it is the one to fail; otherwise the real function, looked up
// with dlsym, runs. The settings are read from the environment once, and the counters and marks
// are atomic because the program may call from several threads.
enum Op { kOpen, kRead, kWrite, kFsync, kRename, kOpCount };
const char* const kOpNames[kOpCount] = {"open", "read", "write", "fsync", "rename"};
constexpr int kMaxFd = 65536;

// The defaults inject nothing: op -1 equals no Op, and nth 0 is never reached because Inject
// counts from 1. With only a target set, calls are therefore counted and reported but none fails.
struct Config {
    bool active = false;
    std::string folder, base;  // the target split at its last "/"
    std::string report;
    int op = -1;
    long nth = 0;
    int error = 0;  // errno to return; 0 with kill set
    int kill = 0;   // 1 before the call, 2 after it
};

// Indexed by descriptor number. Descriptors from kMaxFd up are never marked, so their reads and
// writes go straight to the real function.
std::atomic<bool> gTracked[kMaxFd];
std::atomic<long> gCounts[kOpCount];

// RTLD_NEXT searches the libraries after this one, so a wrapper gets the real function and not
// itself. Callers keep the result in a static, which limits the lookup to the first call.
template <class F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Filled on first use by a static initializer, which C++ runs once even when threads race; later
// changes of the environment have no effect.
const Config& Settings() {
    static const Config config = [] {
        Config c;
        const char* target = getenv("BRISVEL_FAULT_TARGET");
        if (target == nullptr || *target == '\0') return c;
        std::string t = target;
        // For "/tmp/a.pdb" the folder is "/tmp" and the base "a.pdb". A target directly under the
        // root gives an empty folder, which agrees with slash being 0 in Matches.
        size_t slash = t.rfind('/');
        c.folder = t.substr(0, slash);
        c.base = t.substr(slash + 1);
        const char* report = getenv("BRISVEL_FAULT_REPORT");
        c.report = report != nullptr ? report : "";
        const char* op = getenv("BRISVEL_FAULT_OP");
        for (int i = 0; op != nullptr && i < kOpCount; ++i)
            if (strcmp(op, kOpNames[i]) == 0) c.op = i;
        const char* nth = getenv("BRISVEL_FAULT_NTH");
        c.nth = nth != nullptr ? atol(nth) : 0;
        std::string action = getenv("BRISVEL_FAULT_ACTION") ? getenv("BRISVEL_FAULT_ACTION") : "";
        c.error = action == "EIO"      ? EIO
                  : action == "ENOSPC" ? ENOSPC
                  : action == "EACCES" ? EACCES
                                       : 0;
        c.kill = action == "KILL" ? 1 : action == "KILLAFTER" ? 2 : 0;
        c.active = true;
        return c;
    }();
    return config;
}

// Uses the real functions so that reporting is neither counted nor failed. Through the wrappers, a
// report named after the target, such as "a.pdb.log", would match and call Report again without
// end. The file is opened in append mode and closed for each line, so lines are already in it when
// the process is killed.
void Report(const std::string& line) {
    const Config& c = Settings();
    if (c.report.empty()) return;
    static auto realOpen = Real<int (*)(const char*, int, ...)>("open");
    static auto realWrite = Real<ssize_t (*)(int, const void*, size_t)>("write");
    static auto realClose = Real<int (*)(int)>("close");
    int fd = realOpen(c.report.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text = line + "\n";
    ssize_t ignored = realWrite(fd, text.data(), text.size());
    (void)ignored;
    realClose(fd);
}

// Compares text only: links and ".." are not resolved, so the path must spell the folder as the
// target does. With target "/tmp/a.pdb", both "/tmp/a.pdb" and "/tmp/.a.pdb.x1" match, while
// "/tmp/a.pdbx" does not, since the base must be followed by a dot or the end.
bool Matches(const char* path, int dirfd = AT_FDCWD) {
    const Config& c = Settings();
    if (!c.active || path == nullptr) return false;
    std::string p = path;
    if (p.empty()) return false;
    if (p[0] != '/') {
        // A path relative to another directory descriptor is taken as no match, because its folder
        // is not known here.
        if (dirfd != AT_FDCWD) return false;
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) return false;
        p = std::string(cwd) + "/" + p;
    }
    size_t slash = p.rfind('/');
    if (p.compare(0, slash, c.folder) != 0 || slash != c.folder.size()) return false;
    std::string name = p.substr(slash + 1);
    if (!name.empty() && name[0] == '.') name.erase(0, 1);
    if (name.compare(0, c.base.size(), c.base) != 0) return false;
    return name.size() == c.base.size() || name[c.base.size()] == '.';
}

bool TrackedFd(int fd) {
    return fd >= 0 && fd < kMaxFd && gTracked[fd].load();
}
// Storing false matters as much as storing true: the system reuses descriptor numbers, and a stale
// mark would count another file's calls.
void Track(int fd, bool on) {
    if (fd >= 0 && fd < kMaxFd) gTracked[fd].store(on);
}

// Counts a matching call; true when this call is the one to fail (errno is then set, or the
// process is gone).
bool Inject(Op op) {
    const Config& c = Settings();
    // The atomic increment gives each concurrent call its own number, so one call at most per kind
    // equals nth.
    long n = ++gCounts[op];
    Report(kOpNames[op]);
    if (op != c.op || n != c.nth) return false;
    Report(std::string("fired ") + kOpNames[op] + " " + std::to_string(n));
    // SIGKILL cannot be caught, so no destructor or buffer flush runs and the disk stays as it was
    // before the call.
    if (c.kill == 1) kill(getpid(), SIGKILL);
    if (c.kill == 2) return false;
    // Set last, because the calls made by Report can change errno themselves.
    errno = c.error;
    return true;
}

// Inject has already counted the call, so with nth 2 the first rename leaves the counter at 1 and
// passes, and the second ends the process here, once the real call has returned.
void KillAfter(Op op) {
    const Config& c = Settings();
    if (c.kill == 2 && op == c.op && gCounts[op].load() == c.nth) kill(getpid(), SIGKILL);
}

int OpenedAt(int dirfd, const char* path, int fd) {
    Track(fd, fd >= 0 && Matches(path, dirfd));
    return fd;
}

// With neither creation bit in flags the caller passed no mode, and fetching one would be
// undefined; the 0 returned instead is ignored by the real call.
mode_t ModeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

// The path is matched before the real call, so an injected failure neither creates nor truncates
// the file.
#define BRISVEL_SHIM_OPEN(name)                                         \
    int name(const char* path, int flags, ...) {                        \
        va_list args;                                                   \
        va_start(args, flags);                                          \
        mode_t mode = ModeOf(flags, args);                              \
        va_end(args);                                                   \
        static auto real = Real<int (*)(const char*, int, ...)>(#name); \
        if (Matches(path) && Inject(kOpen)) return -1;                  \
        return OpenedAt(AT_FDCWD, path, real(path, flags, mode));       \
    }
BRISVEL_SHIM_OPEN(open)
BRISVEL_SHIM_OPEN(open64)

#define BRISVEL_SHIM_OPENAT(name)                                            \
    int name(int dirfd, const char* path, int flags, ...) {                  \
        va_list args;                                                        \
        va_start(args, flags);                                               \
        mode_t mode = ModeOf(flags, args);                                   \
        va_end(args);                                                        \
        static auto real = Real<int (*)(int, const char*, int, ...)>(#name); \
        if (Matches(path, dirfd) && Inject(kOpen)) return -1;                \
        return OpenedAt(dirfd, path, real(dirfd, path, flags, mode));        \
    }
BRISVEL_SHIM_OPENAT(openat)
BRISVEL_SHIM_OPENAT(openat64)

int creat(const char* path, mode_t mode) {
    // Goes through open above, which does the matching, counting and tracking; doing it here too
    // would count the call twice.
    return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

#define BRISVEL_SHIM_FOPEN(name)                                             \
    FILE* name(const char* path, const char* mode) {                         \
        static auto real = Real<FILE* (*)(const char*, const char*)>(#name); \
        if (Matches(path) && Inject(kOpen)) return nullptr;                  \
        FILE* file = real(path, mode);                                       \
        if (file != nullptr) OpenedAt(AT_FDCWD, path, fileno(file));         \
        return file;                                                         \
    }
BRISVEL_SHIM_FOPEN(fopen)
BRISVEL_SHIM_FOPEN(fopen64)

int close(int fd) {
    static auto real = Real<int (*)(int)>("close");
    // Cleared before the real close: afterwards another thread may be given the same number and
    // mark it, and a late clear would erase that mark.
    Track(fd, false);
    return real(fd);
}

int fclose(FILE* file) {
    static auto real = Real<int (*)(FILE*)>("fclose");
    // The descriptor has to be taken first, as the stream must not be used once fclose has run.
    if (file != nullptr) Track(fileno(file), false);
    return real(file);
}

// Params must name the descriptor fd, since the body refers to it. Functions given the same op
// share one counter: a read, a pread and a readv on the target make the readv the third read.
#define BRISVEL_SHIM_IO(name, op, Ret, Params, Args)   \
    Ret name Params {                                  \
        static auto real = Real<Ret(*) Params>(#name); \
        if (TrackedFd(fd) && Inject(op)) return -1;    \
        return real Args;                              \
    }
BRISVEL_SHIM_IO(read, kRead, ssize_t, (int fd, void* buf, size_t n), (fd, buf, n))
BRISVEL_SHIM_IO(pread, kRead, ssize_t, (int fd, void* buf, size_t n, off_t at), (fd, buf, n, at))
BRISVEL_SHIM_IO(pread64, kRead, ssize_t, (int fd, void* buf, size_t n, off_t at), (fd, buf, n, at))
BRISVEL_SHIM_IO(readv, kRead, ssize_t, (int fd, const struct iovec* v, int n), (fd, v, n))
BRISVEL_SHIM_IO(write, kWrite, ssize_t, (int fd, const void* buf, size_t n), (fd, buf, n))
BRISVEL_SHIM_IO(pwrite, kWrite, ssize_t, (int fd, const void* buf, size_t n, off_t at),
                (fd, buf, n, at))
BRISVEL_SHIM_IO(pwrite64, kWrite, ssize_t, (int fd, const void* buf, size_t n, off_t at),
                (fd, buf, n, at))
BRISVEL_SHIM_IO(writev, kWrite, ssize_t, (int fd, const struct iovec* v, int n), (fd, v, n))
BRISVEL_SHIM_IO(fsync, kFsync, int, (int fd), (fd))
BRISVEL_SHIM_IO(fdatasync, kFsync, int, (int fd), (fd))

int rename(const char* from, const char* to) {
    static auto real = Real<int (*)(const char*, const char*)>("rename");
    // Evaluated once for both names, so moving a temporary onto the target, where both match,
    // counts as one rename.
    bool matches = Matches(from) || Matches(to);
    if (matches && Inject(kRename)) return -1;
    int result = real(from, to);
    if (matches) KillAfter(kRename);
    return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    bool matches = Matches(from, fromDir) || Matches(to, toDir);
    if (matches && Inject(kRename)) return -1;
    int result = real(fromDir, from, toDir, to);
    if (matches) KillAfter(kRename);
    return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    bool matches = Matches(from, fromDir) || Matches(to, toDir);
    if (matches && Inject(kRename)) return -1;
    int result = real(fromDir, from, toDir, to, flags);
    if (matches) KillAfter(kRename);
    return result;
}

}  // extern "C"
