// Starts a child with fork and execve (its side is in ChildStart.cpp), moves its input and output
// over pipes and collects it; see ChildProcess.h.
#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include "platform/process/ChildStart.h"

namespace brisvel::platform {

using namespace childstart;

namespace {

using Clock = std::chrono::steady_clock;

// No deadline when the time-out reaches past what the clock can represent: adding kNoTimeout, the
// largest millisecond count, to the present time would overflow.
std::optional<Clock::time_point> DeadlineAfter(std::chrono::milliseconds timeout) {
    if (timeout >= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() -
                                                                         Clock::now()))
        return std::nullopt;
    return Clock::now() + timeout;
}

// Milliseconds left until the deadline, 0 once it passed; a day at a time without one.
int MillisecondsLeft(const std::optional<Clock::time_point>& deadline) {
    // 86,400,000 ms still fits the int that poll takes; the loops that use it simply ask again
    // after a day.
    if (!deadline) return 24 * 3600 * 1000;
    // Rounded up, so that 0 means the deadline has passed: with 0.4 ms left this gives 1, and the
    // caller waits once more instead of timing out early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
}

// Whether `what` is in `text`, looking from `from` on; `from` moves past what was searched.
bool Found(const std::string& text, std::string_view what, size_t& from) {
    if (text.find(what, from) != std::string::npos) return true;
    // The last what.size() - 1 characters are searched again, since a match may straddle two
    // reads: with 10 characters of text and a `what` of 4, the next search starts at 7.
    from = text.size() >= what.size() ? text.size() - what.size() + 1 : 0;
    return false;
}

}  // namespace

// What one child needs from fork to collection. `pid` is positive only while there is a child
// still to be collected, and each descriptor is -1 once closed, so clean-up can run from several
// places.
struct ChildProcess::State {
    pid_t pid = -1;
    bool newGroup = true;
    std::string program, folder;  // for the start error
    int report = -1;              // end of file once the program runs; a StartReport when it cannot
    int in = -1, out = -1, err = -1;  // the parent's ends, -1 once closed
    std::string input;
    size_t written = 0;
    ProcessResult result;

    ~State();
    void Launch(const ProcessRequest& request);
    bool OpenStreams(const ProcessRequest& request, ChildPlan& plan);
    void Refuse(std::string why);
    void ReadStartReport(int waitMs);
    bool Pump(int waitMs);
    void WriteInput();
    static void Drain(int& fd, std::string& text);
    bool Collect(int flags);
    void KillGroup();
    void CloseStreams();
};

// The kill comes before the blocking Collect, which would otherwise wait for as long as the child
// cares to run. It also ends a child still held at its gate.
ChildProcess::State::~State() {
    if (pid > 0) KillGroup();
    CloseStreams();
    CloseFd(report);
    if (pid > 0) Collect(0);
}

void ChildProcess::State::Launch(const ProcessRequest& request) {
    // These vectors own what the plan points to, so they must live until fork has copied the
    // memory; the child allocates nothing itself.
    const std::vector<std::string> env = Environment(request);
    const std::vector<char*> argv = Pointers(request.argv), envp = Pointers(env);
    ChildPlan plan;
    plan.path = program.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();
    plan.folder = folder.empty() ? nullptr : folder.c_str();
    plan.newGroup = newGroup = request.newProcessGroup;
    plan.maxFd = OpenFilesLimit();
    if (request.gate != nullptr) plan.gateRead = request.gate->read_;
    if (request.gate != nullptr) plan.gateWrite = request.gate->write_;
    if (!OpenStreams(request, plan)) {
        // Saved first, because the closing calls that follow may change errno.
        const int error = errno;
        plan.CloseChildEnds();
        return Refuse("cannot start " + program + ": cannot make its pipes: " + strerror(error));
    }
    // With every signal blocked no handler of the caller's runs in the child before it resets.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pid = fork();
    // RunChild does not return, so everything below runs in the parent alone.
    if (pid == 0) RunChild(plan);
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The parent must drop its copies of the child's ends: while it held a write end itself,
    // reading the report or the output would never come to end of file.
    plan.CloseChildEnds();
    if (pid < 0) return Refuse("cannot start " + program + ": " + strerror(error));
    if (newGroup) setpgid(pid, pid);  // the group exists before a time-out may kill it
    // An empty input text has nothing to send, so closing at once gives the child its end of file.
    if (input.empty()) CloseFd(in);
    // Waits until execve closes the report pipe or a failure arrives. With a gate this would block
    // for good, as the caller can open the gate only after the constructor returns; Wait reads the
    // report then.
    if (request.gate == nullptr) ReadStartReport(-1);
}

// A stream that is passed through keeps -1 on both sides, and RunChild then leaves the inherited
// descriptor in place. On false some channels may already be open; Launch closes both sides of
// them.
bool ChildProcess::State::OpenStreams(const ProcessRequest& request, ChildPlan& plan) {
    if (request.input) {
        input = *request.input;
        if (!OpenChannel(false, in, plan.in)) return false;
    } else if ((plan.in = AboveStdio(open("/dev/null", O_RDONLY | O_CLOEXEC))) < 0) {
        return false;
    }
    if (request.out == ProcessOutput::Capture && !OpenChannel(true, out, plan.out)) return false;
    if (request.err == ProcessOutput::Capture && !OpenChannel(true, err, plan.err)) return false;
    return OpenChannel(true, report, plan.report);
}

// Replaces the whole result, so an exit status collected from a child that failed to start does
// not show beside the start error.
void ChildProcess::State::Refuse(std::string why) {
    result = ProcessResult{};
    result.startError = std::move(why);
    CloseStreams();
    CloseFd(report);
}

// Learns whether the child runs its program, waiting at most `waitMs` (-1: as long as it takes).
void ChildProcess::State::ReadStartReport(int waitMs) {
    // Both a report and a bare end of file make poll return, so a positive result means that the
    // read below will not block.
    pollfd ready{report, POLLIN, 0};
    int polled;
    do polled = poll(&ready, 1, waitMs);
    while (polled < 0 && errno == EINTR);
    if (polled <= 0) return;  // still held at its gate
    StartReport failure;
    ssize_t n;
    do n = read(report, &failure, sizeof failure);
    while (n < 0 && errno == EINTR);
    CloseFd(report);
    if (n != static_cast<ssize_t>(sizeof failure)) return;  // end of file: the program runs
    // The child exits right after its report, so this wait is short. It must precede Refuse, which
    // wipes the 127 that Collect stores.
    Collect(0);
    const std::string reason = strerror(failure.error);
    if (failure.stage == kFolder)
        Refuse("cannot start " + program + " in the folder " + folder + ": " + reason);
    else if (failure.stage == kStreams)
        Refuse("cannot start " + program + ": cannot set up its standard streams: " + reason);
    else
        Refuse("cannot start " + program + ": " + reason);
}

// Moves what is ready between the pipes and the texts, waiting at most `waitMs` for something;
// false when no pipe is open.
bool ChildProcess::State::Pump(int waitMs) {
    pollfd fds[3];
    nfds_t n = 0;
    if (in >= 0) fds[n++] = {in, POLLOUT, 0};
    if (out >= 0) fds[n++] = {out, POLLIN, 0};
    if (err >= 0) fds[n++] = {err, POLLIN, 0};
    if (n == 0) return false;
    if (poll(fds, n, waitMs) <= 0) return true;
    for (nfds_t i = 0; i < n; ++i) {
        if (fds[i].revents == 0) continue;
        // A closed pipe or an error also sets revents, and the read or send then finds out which.
        // The handlers set their descriptor to -1 on closing, but the others still match their
        // entries in `fds`.
        if (fds[i].fd == in)
            WriteInput();
        else if (fds[i].fd == out)
            Drain(out, result.out);
        else
            Drain(err, result.err);
    }
    return true;
}

void ChildProcess::State::WriteInput() {
    // Must not block: a child that is itself stuck writing output to a full pipe would never read
    // the rest of a long input, and both sides would wait for each other.
    const ssize_t n =
        send(in, input.data() + written, input.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) written += static_cast<size_t>(n);
    const bool failed = n < 0 && errno != EAGAIN && errno != EINTR;
    if (failed || written == input.size())
        CloseFd(in);  // all written, or the child stopped reading
}

void ChildProcess::State::Drain(int& fd, std::string& text) {
    char buffer[65536];
    // One read for each time poll reports the pipe ready, so it does not block; whatever exceeds
    // the buffer is left for the next Pump. End of file comes once every process holding the write
    // end has closed it.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
        text.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        CloseFd(fd);
}

// With WNOHANG returns false while the child runs; with 0 blocks until it ends.
bool ChildProcess::State::Collect(int flags) {
    int raw = 0;
    pid_t got;
    do got = waitpid(pid, &raw, flags);
    while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    if (got == pid && WIFEXITED(raw)) result.exitStatus = WEXITSTATUS(raw);
    if (got == pid && WIFSIGNALED(raw)) result.signal = WTERMSIG(raw);
    // Cleared even when waitpid fails. Once collected, the number may be given to another process,
    // and a later kill must not reach it.
    pid = -1;
    return true;
}

// Needs pid > 0: with -1 the second call would become kill(-1, SIGKILL), which goes to every
// process the caller may signal. Killing the child by its own number too covers a group that could
// not be made.
void ChildProcess::State::KillGroup() {
    if (newGroup) kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

void ChildProcess::State::CloseStreams() {
    for (int* fd : {&in, &out, &err}) CloseFd(*fd);
}

ChildProcess::ChildProcess(const ProcessRequest& request) : state_(std::make_unique<State>()) {
    State& s = *state_;
    if (request.argv.empty()) {
        s.Refuse("cannot start a program: the argument list is empty");
        return;
    }
    s.program = request.argv[0];
    s.folder = request.workingFolder;
    // The lookup is done here, before fork, because execve does not search $PATH. A name such as
    // "bin/tool" holds a "/" and is used as it stands.
    const bool lookUp = request.searchPath && s.program.find('/') == std::string::npos;
    if (lookUp) s.program = FindInPath(request.argv[0]);
    if (lookUp && s.program.empty())
        s.Refuse("cannot start " + request.argv[0] + ": no such program in $PATH");
    else if (request.gate != nullptr && request.gate->read_ < 0)
        s.Refuse("cannot start " + s.program + ": its start gate could not be made");
    else
        s.Launch(request);
}

// Defaulted here, where State is complete, as unique_ptr needs it to destroy one.
ChildProcess::~ChildProcess() = default;
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
// Assigning over an object that still has a running child destroys its State, which kills and
// collects that child.
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

bool ChildProcess::Started() const {
    return state_->result.Started();
}
pid_t ChildProcess::Pid() const {
    return state_->pid;
}
bool ChildProcess::Kill(int signal) const {
    return state_->pid > 0 && kill(state_->pid, signal) == 0;
}

bool ChildProcess::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout) {
    State& s = *state_;
    const auto deadline = DeadlineAfter(timeout);
    size_t outFrom = 0, errFrom = 0;
    // The text is looked for before the deadline is checked, so output already captured is found
    // even with a time-out of 0.
    while (!Found(s.result.out, text, outFrom) && !Found(s.result.err, text, errFrom)) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || !s.Pump(left)) return false;
    }
    return true;
}

ProcessResult ChildProcess::Wait(std::chrono::milliseconds timeout) {
    State& s = *state_;
    const auto deadline = DeadlineAfter(timeout);
    // Still open only when a gate kept the constructor from reading it. If the gate stays closed
    // past the time-out, the loop below kills the waiting child.
    if (s.report >= 0) s.ReadStartReport(MillisecondsLeft(deadline));
    // Skipped when the program did not start or was collected before, so a second call returns the
    // same result.
    for (int nap = 1; s.pid > 0;) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            s.result.timedOut = true;
            s.KillGroup();
            break;
        }
        // The child's end is looked for only once its pipes have closed, so no captured output is
        // lost when it exits with text still in a pipe.
        if (s.Pump(left)) continue;
        if (s.Collect(WNOHANG)) break;
        // The naps run 1, 2, 4, 8, 16, then 20 ms, cut short so as not to sleep past the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(nap, left)));
        nap = std::min(nap * 2, 20);  // the streams are closed: look for its end now and then
    }
    s.CloseStreams();
    // Reached with a child only after the time-out's SIGKILL, so the blocking wait ends soon.
    if (s.pid > 0) s.Collect(0);
    return s.result;
}

ProcessResult ChildProcess::Run(const ProcessRequest& request, std::chrono::milliseconds timeout) {
    return ChildProcess(request).Wait(timeout);
}

std::string ProcessResult::Describe() const {
    if (!Started()) return startError;
    // Tested before the signal, because a child killed at the time-out also carries SIGKILL there.
    if (timedOut) return "timed out and killed";
    if (signal != 0)
        return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    return "exit " + std::to_string(exitStatus);
}

StartGate::StartGate() {
    int ends[2];
    // On failure both ends stay -1, and the ChildProcess constructor refuses to start a child with
    // this gate.
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    read_ = AboveStdio(ends[0]);
    write_ = AboveStdio(ends[1]);
}

// Opening first releases children still held, so they go on to run their programs.
StartGate::~StartGate() {
    Open();
    CloseFd(read_);
}

// Nothing is written: closing the last write end gives every waiting child end of file at once. A
// child started with the gate afterwards passes straight through.
void StartGate::Open() {
    CloseFd(write_);
}

}  // namespace brisvel::platform
