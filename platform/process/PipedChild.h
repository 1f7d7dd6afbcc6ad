// A child that the caller talks with while it runs: its standard input and output are pipes whose
// other ends the caller reads and writes itself (a conversation in messages, where ChildProcess
// feeds a whole input and captures a whole output). Started from an argument list, never through
// a shell; its standard error is the caller's (ProcessOutput::PassThrough) or discarded (Capture).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "platform/process/ChildProcess.h"

namespace brisvel::platform {

class PipedChild {
  public:
    // Uses the request's argv, searchPath, environment, workingFolder, err and newProcessGroup;
    // its input and out are replaced by the pipes. A program that cannot start leaves Started()
    // false and the reason in StartError().
    explicit PipedChild(const ProcessRequest& request);
    // A child still running is killed with its process group and collected.
    ~PipedChild();
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    bool Started() const { return startError_.empty(); }
    const std::string& StartError() const { return startError_; }
    pid_t Pid() const { return pid_; }
    // The caller's ends: what it writes to InputFd the child reads on its standard input (a
    // socket: a write after the child is gone fails with EPIPE instead of raising SIGPIPE when
    // sent with MSG_NOSIGNAL), what the child writes to its standard output the caller reads from
    // OutputFd. -1 when it did not start or once closed.
    int InputFd() const { return in_; }
    int OutputFd() const { return out_; }
    // Closes the child's standard input: it reads end of file.
    void CloseInput();

    // Waits at most `timeout` for the child to end, then kills it with its process group; the
    // result tells how it ended (timedOut when it was killed). The pipes are closed first.
    ProcessResult Finish(std::chrono::milliseconds timeout);

  private:
    void Launch(const ProcessRequest& request, const std::string& program);
    void Kill();
    bool Collect(int flags);

    pid_t pid_ = -1;
    bool newGroup_ = true;
    int in_ = -1, out_ = -1;
    std::string startError_;
    ProcessResult result_;
};

}  // namespace brisvel::platform
