// A program started to run beside the caller, which looks now and then whether it has ended and
// may stop looking at any time: the program is never killed for it (it may be an editor holding
// the user's work), and one left running is collected when it ends, so it leaves no zombie.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace brisvel::platform {

class RunningProgram {
  public:
    // Starts argv[0] (a path, run as it is) from an argument list, never through a shell, with
    // the caller's environment and standard output and error, and standard input from /dev/null.
    explicit RunningProgram(const std::vector<std::string>& argv);
    // A program still running is left running; a thread of its own collects it when it ends.
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return startError_.empty(); }
    // Why it did not start, naming the program; empty when it started.
    const std::string& StartError() const { return startError_; }
    // True once the program has ended (or did not start); does not wait.
    bool Ended();
    // Its exit status once it ended, 128 + the signal when a signal ended it; -1 before.
    int ExitStatus() const { return exitStatus_; }

  private:
    pid_t pid_ = -1;
    std::string startError_;
    int exitStatus_ = -1;
};

}  // namespace brisvel::platform
