// Starts a program from an argument list, never through a shell, feeds its standard input, captures
// its output and collects how it ended, with a time-out after which it is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisvel::platform {

// What becomes of a child's standard output or standard error.
enum class ProcessOutput { Capture, PassThrough };

// Holds the children started with it before they run their program, until Open(): programs started
// one by one then begin together.
class StartGate {
  public:
    StartGate();
    ~StartGate();
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;
    void Open();

  private:
    friend class ChildProcess;
    int read_ = -1, write_ = -1;
};

struct ProcessRequest {
    // argv[0] is the path of the program, run as it is. (Every member has an initializer, so that
    // a request can be written with designated initializers.)
    std::vector<std::string> argv{};
    // Looks argv[0] up in the caller's $PATH when it holds no "/".
    bool searchPath = false;
    // The environment: the caller's less `unsetEnv`, then `setEnv`; or `setEnv` alone.
    bool inheritEnv = true;
    std::vector<std::string> setEnv{};    // "NAME=value"; replaces an earlier NAME
    std::vector<std::string> unsetEnv{};  // names; "PREFIX*" removes every name that begins so
    std::string workingFolder{};          // empty: the caller's
    // Standard input: this text; without it the child reads end of file at once.
    std::optional<std::string> input{};
    ProcessOutput out = ProcessOutput::Capture;
    ProcessOutput err = ProcessOutput::Capture;
    // The child leads a process group of its own, which a time-out kills whole.
    bool newProcessGroup = true;
    StartGate* gate = nullptr;
};

struct ProcessResult {
    std::string startError;  // why the program did not start, naming it; empty when it started
    int exitStatus = -1;     // its exit status; -1 when it did not exit
    int signal = 0;          // the signal that ended it; 0 when it exited
    bool timedOut = false;   // still running at the time-out, and killed
    std::string out, err;    // what it wrote to the captured streams

    bool Started() const { return startError.empty(); }
    // "exit 3", "killed by signal 15 (Terminated)", "timed out and killed", or the start error.
    std::string Describe() const;
};

class ChildProcess {
  public:
    static constexpr std::chrono::milliseconds kNoTimeout = std::chrono::milliseconds::max();

    // Starts the program. A program that cannot start leaves Started() false and the reason in
    // the result; with a gate that reason is known only once the gate is open, in Wait.
    explicit ChildProcess(const ProcessRequest& request);
    // A child still running is killed with its process group and collected. A moved-from object
    // may only be destroyed or assigned to.
    ~ChildProcess();
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;

    bool Started() const;
    pid_t Pid() const;  // -1 once collected, or when it did not start
    // Sends a signal to the child alone; false when it is not running.
    bool Kill(int signal) const;
    // Moves input and output until `text` appears in either captured stream (true), both streams
    // end or the time-out passes (false). The text stays in the result of Wait.
    bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout);
    // Writes the input, reads the output to its end and collects the child. When the time-out
    // (counted from this call) passes first, the child and its process group are killed.
    ProcessResult Wait(std::chrono::milliseconds timeout = kNoTimeout);

    // Starts the program and waits for it.
    static ProcessResult Run(const ProcessRequest& request,
                             std::chrono::milliseconds timeout = kNoTimeout);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace brisvel::platform
