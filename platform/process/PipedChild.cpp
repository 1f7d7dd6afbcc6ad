// Starts a child with its standard input and output on pipes held by the caller (the child's side
// of the start is ChildStart.cpp), and ends it within a time-out.
#include "platform/process/PipedChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/process/ChildStart.h"

namespace brisvel::platform {

using namespace childstart;

PipedChild::PipedChild(const ProcessRequest& request) {
    if (request.argv.empty()) {
        startError_ = "cannot start a program: the argument list is empty";
        return;
    }
    std::string program = request.argv[0];
    // FindInPath returns an empty text when nothing matches, which the next test turns into the
    // start error.
    if (request.searchPath && program.find('/') == std::string::npos) program = FindInPath(program);
    if (program.empty()) {
        startError_ = "cannot start " + request.argv[0] + ": no such program in $PATH";
        return;
    }
    Launch(request, program);
}

// Kills and collects a child that is still there, so that neither a running process nor a zombie
// outlives the object.
PipedChild::~PipedChild() {
    CloseFd(in_);
    CloseFd(out_);
    if (pid_ > 0) {
        Kill();
        Collect(0);
    }
}

// Returns with the outcome known: either the program runs, or startError_ is set and both pipes
// are closed. `env`, `argv`, `envp` and `folder` own what the plan points to and must last until
// fork.
void PipedChild::Launch(const ProcessRequest& request, const std::string& program) {
    const std::vector<std::string> env = Environment(request);
    const std::vector<char*> argv = Pointers(request.argv), envp = Pointers(env);
    const std::string folder = request.workingFolder;
    ChildPlan plan;
    plan.path = program.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();
    plan.folder = folder.empty() ? nullptr : folder.c_str();
    plan.newGroup = newGroup_ = request.newProcessGroup;
    plan.maxFd = OpenFilesLimit();
    int report = -1;
    // There is no pipe for standard error here, so Capture sends it to /dev/null; PassThrough
    // leaves plan.err at -1 and the child keeps the caller's.
    const bool discardErr = request.err == ProcessOutput::Capture;
    if (!OpenChannel(false, in_, plan.in) || !OpenChannel(true, out_, plan.out) ||
        !OpenChannel(true, report, plan.report) ||
        (discardErr && (plan.err = AboveStdio(open("/dev/null", O_WRONLY | O_CLOEXEC))) < 0)) {
        startError_ = "cannot start " + program + ": cannot make its pipes: " + strerror(errno);
        // The chain stops at the first failure, so some ends are open and others still -1; CloseFd
        // skips the latter.
        plan.CloseChildEnds();
        CloseFd(in_), CloseFd(out_), CloseFd(report);
        return;
    }
    sigset_t all, old;
    sigfillset(&all);
    // Signals stay blocked across fork so that no handler of the caller's runs in the child before
    // RunChild resets them.
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pid_ = fork();
    if (pid_ == 0) RunChild(plan);
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Without this the parent would hold the report pipe's write end itself, and the read below
    // would never end.
    plan.CloseChildEnds();
    if (pid_ < 0) {
        startError_ = "cannot start " + program + ": " + strerror(error);
        CloseFd(in_), CloseFd(out_), CloseFd(report);
        return;
    }
    // Done on both sides of the fork, so the group exists whichever process runs first. An error
    // is ignored, since the child may already have done it.
    if (newGroup_) setpgid(pid_, pid_);
    // The report pipe ends at the child's execve; a failure to run the program comes through it.
    StartReport failure;
    ssize_t n;
    do n = read(report, &failure, sizeof failure);
    while (n < 0 && errno == EINTR);
    CloseFd(report);
    if (n == static_cast<ssize_t>(sizeof failure)) {
        startError_ = "cannot start " + program + ": " + strerror(failure.error);
        CloseFd(in_), CloseFd(out_);
        // Reaps the child that ended after its report and sets pid_ to -1, so the destructor has
        // nothing to kill.
        Collect(0);
    }
}

// Gives the child end of file on its standard input while its output can still be read.
void PipedChild::CloseInput() {
    CloseFd(in_);
}

// Needs pid_ > 0, as kill with -1 would signal every process the caller may reach.
void PipedChild::Kill() {
    if (newGroup_) kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
}

bool PipedChild::Collect(int flags) {
    int raw = 0;
    pid_t got;
    do got = waitpid(pid_, &raw, flags);
    while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    if (got == pid_ && WIFEXITED(raw)) result_.exitStatus = WEXITSTATUS(raw);
    if (got == pid_ && WIFSIGNALED(raw)) result_.signal = WTERMSIG(raw);
    // Forgotten once collected, or when waitpid fails, because the system may reuse the number.
    pid_ = -1;
    return true;
}

ProcessResult PipedChild::Finish(std::chrono::milliseconds timeout) {
    // Both pipes close before the wait: a child reading its input sees end of file, and one
    // blocked on writing output fails instead of hanging. Output not read by now is lost.
    CloseFd(in_);
    CloseFd(out_);
    if (!Started()) {
        result_.startError = startError_;
        return result_;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Collect is tried before the deadline is checked, so a child that has already ended is not
    // marked as timed out even with a time-out of 0.
    for (int nap = 1; pid_ > 0 && !Collect(WNOHANG);) {
        if (std::chrono::steady_clock::now() >= deadline) {
            result_.timedOut = true;
            Kill();
            // Blocks only until the SIGKILL takes effect, and records that signal in the result.
            Collect(0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(nap));
        // Naps grow 1, 2, 4, 8, 16, then stay at 20 ms: a quick exit is noticed soon, and a slow
        // one costs few wake-ups.
        nap = std::min(nap * 2, 20);
    }
    return result_;
}

}  // namespace brisvel::platform
