// A detached start by a double fork: the intermediate child starts the program and ends at once,
// so the program is adopted by init. Between fork and execv only async-signal-safe calls are made;
// an execv failure comes back as its errno through a close-on-exec pipe, which is read to its end
// (end of file alone means the program runs).
#include "platform/process/DetachedStart.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisvel::platform {
namespace {

[[noreturn]] void Report(int fd, int err) {
    ssize_t ignored = write(fd, &err, sizeof err);
    (void)ignored;
    _exit(127);
}

// The grandchild's side: standard input from /dev/null, then the program.
[[noreturn]] void RunProgram(char* const* argv, int reportFd) {
    int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, 0) < 0) Report(reportFd, errno);
    if (null != 0) close(null);
    execv(argv[0], argv);
    Report(reportFd, errno);
}

// The intermediate child's side.
[[noreturn]] void StartAndLeave(char* const* argv, int reportFd) {
    setsid();
    pid_t program = fork();
    if (program < 0) Report(reportFd, errno);
    if (program == 0) RunProgram(argv, reportFd);
    _exit(0);
}

// Reads the report pipe to its end; the errno it holds, or 0 when it holds none.
int ReadReport(int fd) {
    int err = 0;
    size_t got = 0;
    for (;;) {
        ssize_t done = read(fd, reinterpret_cast<char*>(&err) + got, sizeof err - got);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) break;
        got += static_cast<size_t>(done);
        if (got == sizeof err) break;
    }
    return got == sizeof err ? err : 0;
}

}  // namespace

std::string StartDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return "no program to start";
    const std::string& program = argv[0];
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return "cannot start " + program + ": " + std::strerror(errno);
    pid_t child = fork();
    if (child < 0) {
        int err = errno;
        close(report[0]);
        close(report[1]);
        return "cannot start " + program + ": " + std::strerror(err);
    }
    if (child == 0) {
        close(report[0]);
        StartAndLeave(args.data(), report[1]);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = ReadReport(report[0]);
    close(report[0]);
    if (err != 0) return "cannot start " + program + ": " + std::strerror(err);
    return {};
}

}  // namespace brisvel::platform
