// The child's side of a start: what is made for it before fork, and what it does between fork
// and execve, where it calls only async-signal-safe functions; see ChildStart.h.
#include "platform/process/ChildStart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/Text.h"

namespace brisvel::platform::childstart {
namespace {

[[noreturn]] void FailInChild(int report, int stage) {
    // errno is taken before any other call can change it.
    const StartReport failure{stage, errno};
    (void)!write(report, &failure, sizeof failure);
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise run or be written twice.
    _exit(127);
}

void WaitAtGate(int readEnd, int writeEnd) {
    // The child inherited a write end of its own; left open, it would keep the read below from
    // ever seeing end of file.
    close(writeEnd);
    char c;
    for (;;) {
        const ssize_t n = read(readEnd, &c, 1);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    close(readEnd);
}

// Every descriptor above 2 closes when the program starts (the report pipe stays open until then).
void CloseOnExecAbove2(int maxFd) {
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    // For systems where close_range is refused: marks descriptors one by one up to the limit found
    // before fork.
    for (int fd = 3; fd < maxFd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// "HOME=/root" gives "HOME"; an entry without "=" is a name as a whole, since substr takes npos as
// the rest.
std::string_view NameOf(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

bool Removed(std::string_view name, const std::vector<std::string>& unset) {
    return std::any_of(unset.begin(), unset.end(), [&](std::string_view u) {
        // "LC_*" removes LC_ALL and LC_TIME, and "*" alone removes everything; without the star
        // the name must match exactly.
        const bool prefix = !u.empty() && u.back() == '*';
        return prefix ? name.starts_with(u.substr(0, u.size() - 1)) : name == u;
    });
}

}  // namespace

// Resetting to -1 makes a second call harmless, which lets clean-up paths overlap.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

int AboveStdio(int fd) {
    if (fd < 0 || fd > 2) return fd;
    // A caller running with its standard input closed may get 0 from pipe2; this copies it to the
    // lowest free number from 3 up. When the copy fails the result is -1 and the original is
    // closed.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

bool OpenChannel(bool fromChild, int& parentEnd, int& childEnd) {
    int ends[2];
    const int made = fromChild ? pipe2(ends, O_CLOEXEC)
                               : socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    if (made != 0) return false;
    // ends[0] of a pipe is its read end, which suits a parent that reads from the child; the two
    // ends of a socket pair are alike. On failure one end may be left open for the caller to
    // close.
    parentEnd = AboveStdio(ends[0]);
    childEnd = AboveStdio(ends[1]);
    return parentEnd >= 0 && childEnd >= 0;
}

[[noreturn]] void RunChild(const ChildPlan& plan) {
    if (plan.newGroup) setpgid(0, 0);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    // Ignored signals would stay ignored across execve, so they are reset too. This must come
    // before the mask is lifted, or a pending signal could run the caller's handler here. SIGKILL
    // and SIGSTOP refuse the change, which does no harm.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The copies made by dup2 do not close on exec, so 0 to 2 survive into the program while the
    // originals go.
    if (dup2(plan.in, 0) < 0 || (plan.out >= 0 && dup2(plan.out, 1) < 0) ||
        (plan.err >= 0 && dup2(plan.err, 2) < 0))
        FailInChild(plan.report, kStreams);
    // Comes before execve, so a relative program path is resolved from the new folder: "bin/tool"
    // with "/srv" runs "/srv/bin/tool".
    if (plan.folder != nullptr && chdir(plan.folder) != 0) FailInChild(plan.report, kFolder);
    if (plan.gateRead >= 0) WaitAtGate(plan.gateRead, plan.gateWrite);
    CloseOnExecAbove2(plan.maxFd);
    // Returns only on failure. On success the report pipe closes by itself, and that end of file
    // tells the parent that the program runs.
    execve(plan.path, plan.argv, plan.envp);
    FailInChild(plan.report, kProgram);
}

int OpenFilesLimit() {
    rlimit limit{};
    // An unlimited or failed limit becomes 1,048,576, which bounds the fallback loop in
    // CloseOnExecAbove2 and fits an int.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur > (1u << 20)) return 1 << 20;
    return static_cast<int>(limit.rlim_cur);
}

std::vector<std::string> Environment(const ProcessRequest& request) {
    std::vector<std::string> env;
    if (request.inheritEnv)
        for (char** e = environ; *e != nullptr; ++e)
            if (!Removed(NameOf(*e), request.unsetEnv)) env.emplace_back(*e);
    // Applied after the removals, so a name may be in both lists: unsetting LANG and setting
    // "LANG=C" gives "LANG=C". When setEnv repeats a name, the last entry wins.
    for (const std::string& entry : request.setEnv) {
        auto same = std::find_if(env.begin(), env.end(),
                                 [&](const std::string& e) { return NameOf(e) == NameOf(entry); });
        if (same != env.end())
            *same = entry;
        else
            env.push_back(entry);
    }
    return env;
}

std::string FindInPath(const std::string& name) {
    // Reads the caller's own PATH, not one given in setEnv.
    const char* path = getenv("PATH");
    for (const std::string& folder : Split(path != nullptr ? path : "/usr/bin:/bin", ":")) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        struct stat st {};
        // Folders can pass the X_OK test as well, so only regular files count.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    // execve finds the end of the array by this null.
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace brisvel::platform::childstart
