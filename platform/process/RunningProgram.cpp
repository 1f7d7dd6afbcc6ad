// RunningProgram over posix_spawn, which reports a program that cannot be run as its error, and
// waitpid without waiting.
#include "platform/process/RunningProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/process/ChildStart.h"

// Starts a program without tying its life to the object that started it: the constructor spawns it
// and keeps either a process id or an error text, Ended polls and reaps it, and the destructor
// hands one still running to a detached waiting thread. All of them turn on pid_, which is
// positive only while a child is still to be collected.
extern char** environ;

namespace brisvel::platform {
namespace {

// The program starts with the default action for every signal and none blocked, whatever the
// caller set for itself.
bool DefaultSignals(posix_spawnattr_t& attr) {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // The two sets take effect only through the flags; without the last call posix_spawn would
    // ignore both.
    return posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
           posix_spawnattr_setsigmask(&attr, &none) == 0 &&
           posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
}

}  // namespace

RunningProgram::RunningProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        startError_ = "cannot start a program: the argument list is empty";
        return;
    }
    std::vector<std::string> texts = argv;
    std::vector<char*> args = childstart::Pointers(texts);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    int error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (error == 0 && !DefaultSignals(attr)) error = EINVAL;
    if (error == 0)
        error = posix_spawn(&pid_, argv[0].c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        // The id is unspecified after a failed spawn; -1 makes Ended and the destructor see no
        // child.
        pid_ = -1;
        startError_ = "cannot start " + argv[0] + ": " + std::strerror(error);
    }
}

RunningProgram::~RunningProgram() {
    if (pid_ <= 0 || Ended()) return;
    // The id is captured by value because the thread outlives the object.
    std::thread([pid = pid_] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

bool RunningProgram::Ended() {
    if (pid_ <= 0) return true;
    int raw = 0;
    pid_t got;
    do got = waitpid(pid_, &raw, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    if (got == pid_ && WIFEXITED(raw)) exitStatus_ = WEXITSTATUS(raw);
    // A program ended by SIGKILL (9) gives 137.
    if (got == pid_ && WIFSIGNALED(raw)) exitStatus_ = 128 + WTERMSIG(raw);
    // Once reaped, the id may pass to another process, so it must not be waited for again.
    pid_ = -1;
    return true;
}

}  // namespace brisvel::platform
