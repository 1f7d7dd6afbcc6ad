// The process starter against a probe program: both streams beyond a pipe's buffer, input,
// environment and folder, the descriptors a child gets, time-outs, start failures, how it ended.
#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "support/TempDir.h"

namespace brisvel::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ProcessRequest Probe(std::vector<std::string> args) {
    // The probe's path becomes argv[0], so callers list just the arguments that choose what the
    // probe does.
    args.insert(args.begin(), BRISVEL_PROCESS_PROBE);
    ProcessRequest request;
    request.argv = std::move(args);
    return request;
}

std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    // A set ignores the order of the lines and merges equal ones, so a later count is 0 or 1.
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

// True once the process is gone or a zombie, within a few seconds.
bool Ends(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        const std::string stat = test::TempDir::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        // The state letter follows the program's name, which stands in parentheses and may contain
        // some itself, hence the search for the last one. Text without a parenthesis means the
        // process is gone. A zombie counts as ended because its parent may not have collected it
        // yet.
        const size_t name = stat.rfind(')');
        if (name == std::string::npos || stat.compare(name, 3, ") Z") == 0) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(ChildProcessTest, BothStreamsAreCapturedBeyondAPipeBuffer) {
    // A MiB on each stream, written in turns: a reader that drained one stream to its end before
    // the other would wait for ever.
    const ProcessResult r = ChildProcess::Run(Probe({"write", "1048576", "1048576"}), 30s);
    ASSERT_EQ(r.exitStatus, 0) << r.Describe();
    EXPECT_EQ(r.out, std::string(1 << 20, 'o'));
    EXPECT_EQ(r.err, std::string(1 << 20, 'e'));
}

TEST(ChildProcessTest, InputAndWorkingFolderAreGiven) {
    ProcessRequest copy = Probe({"cat"});
    std::string input(3 << 20, 'x');
    // A letter every 4099 bytes, a step that does not line up with blocks of 4096, makes a lost or
    // swapped block visible among the equal bytes.
    for (size_t i = 0; i < input.size(); i += 4099) input[i] = static_cast<char>('a' + i % 26);
    copy.input = input;  // written while the copy comes back, both beyond a buffer
    const ProcessResult copied = ChildProcess::Run(copy, 30s);
    EXPECT_EQ(copied.exitStatus, 0) << copied.Describe();
    // EXPECT_TRUE keeps a failure from printing two strings of 3 MiB.
    EXPECT_TRUE(copied.out == input) << copied.out.size() << " bytes came back";

    // Without input the child must find its stream at the end; if it were left open, cat would
    // wait until the time-out.
    const ProcessResult none = ChildProcess::Run(Probe({"cat"}), 10s);  // end of file at once
    EXPECT_EQ(none.Describe(), "exit 0");
    EXPECT_EQ(none.out, "");

    test::TempDir dir;
    ProcessRequest where = Probe({"cwd"});
    where.workingFolder = dir.Path();
    EXPECT_EQ(ChildProcess::Run(where, 10s).out, dir.Path());
}

TEST(ChildProcessTest, EnvironmentIsInheritedChangedOrExactlyGiven) {
    test::ScopedEnv a("BRISVEL_PROBE_A", "1"), b("BRISVEL_PROBE_B", "2");
    test::ScopedEnv replaced("PROBE_REPLACED", "old"), inherited("PROBE_INHERITED", "yes");
    ProcessRequest changed = Probe({"env"});
    // The star matches by prefix, so one entry takes out both variables set above.
    changed.unsetEnv = {"BRISVEL_PROBE_*"};
    // A name ends at its first '=', so "a=b" is a value and the third entry replaces the second.
    // Splitting at the last '=' would leave both in the environment.
    changed.setEnv = {"PROBE_REPLACED=new", "PROBE_ADDED=a=b", "PROBE_ADDED=last"};
    const std::set<std::string> env = Lines(ChildProcess::Run(changed, 10s).out);
    EXPECT_EQ(env.count("PROBE_INHERITED=yes"), 1u);
    EXPECT_EQ(env.count("PROBE_REPLACED=new"), 1u);
    EXPECT_EQ(env.count("PROBE_REPLACED=old"), 0u);
    EXPECT_EQ(env.count("PROBE_ADDED=last"), 1u);
    EXPECT_EQ(env.count("PROBE_ADDED=a=b"), 0u);
    // Searching backwards from position 0 can match only at the start, so this checks that no
    // entry begins with the prefix.
    for (const std::string& entry : env) EXPECT_NE(entry.rfind("BRISVEL_PROBE_", 0), 0u) << entry;

    ProcessRequest exact = Probe({"env"});
    exact.inheritEnv = false;
    exact.setEnv = {"ONLY=1"};
    EXPECT_EQ(ChildProcess::Run(exact, 10s).out, "ONLY=1\n");
}

TEST(ChildProcessTest, TheChildGetsNoDescriptorOfTheCallerBeyondItsStreams) {
    // A descriptor without O_CLOEXEC survives exec, so the starter itself has to keep it from the
    // child. It stays open here until the child has ended.
    const int inherited = open("/dev/null", O_RDONLY);  // without O_CLOEXEC
    ASSERT_GE(inherited, 0);
    const ProcessResult r = ChildProcess::Run(Probe({"fds"}), 10s);
    close(inherited);
    EXPECT_EQ(r.exitStatus, 0) << r.Describe();
    EXPECT_EQ(r.out, "") << "open in the child";
}

TEST(ChildProcessTest, ATimeOutKillsTheChildAndItsProcessGroup) {
    ChildProcess child(Probe({"group"}));  // a grandchild in its group, then a long sleep
    // Waits for the line with the grandchild's process id, so that the grandchild exists before
    // the short time-out begins.
    ASSERT_TRUE(child.WaitForOutput("\n", 30s));
    const auto start = Clock::now();
    const ProcessResult r = child.Wait(300ms);
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(r.exitStatus, -1);
    EXPECT_EQ(r.Describe(), "timed out and killed");
    // Killing the child alone would leave the grandchild running; it ends because the signal goes
    // to the whole group.
    EXPECT_TRUE(Ends(std::stoi(r.out))) << "the grandchild lives on";
}

TEST(ChildProcessTest, TheResultSaysHowTheChildEnded) {
    EXPECT_EQ(ChildProcess::Run(Probe({"exit", "0"}), 10s).Describe(), "exit 0");
    EXPECT_EQ(ChildProcess::Run(Probe({"exit", "3"}), 10s).exitStatus, 3);

    // A signal the caller ignores still ends the child.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    // An ignored signal stays ignored across exec, so the starter has to restore the default for
    // the child. The caller's own setting is put back as soon as the child is started.
    sigaction(SIGTERM, &ignore, &old);
    ChildProcess sleeper(Probe({"sleep", "60"}));
    sigaction(SIGTERM, &old, nullptr);
    ASSERT_TRUE(sleeper.Started());
    ASSERT_TRUE(sleeper.Kill(SIGTERM));
    const ProcessResult r = sleeper.Wait(10s);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(r.exitStatus, -1);
    EXPECT_EQ(r.Describe(), "killed by signal 15 (Terminated)");
    // Once the child is collected, its process id may be given to another process, so Kill must
    // refuse and send nothing.
    EXPECT_FALSE(sleeper.Kill(SIGTERM)) << "signalled after it was collected";
}

TEST(ChildProcessTest, AProgramThatCannotStartIsNamedWithTheReason) {
    test::TempDir dir;
    test::TempDir::WriteFile(dir / "plain", "not a program");
    // Without an execute bit the start fails with "Permission denied", as it does for a folder.
    chmod((dir / "plain").c_str(), 0644);
    test::TempDir::WriteFile(dir / "text", "echo no line saying which interpreter\n");
    chmod((dir / "text").c_str(), 0755);  // not handed to a shell
    const std::string probe = BRISVEL_PROCESS_PROBE;
    const std::vector<std::pair<ProcessRequest, std::string>> cases = {
        {{.argv = {dir / "missing"}}, dir / "missing: No such file or directory"},
        {{.argv = {dir / "plain"}}, dir / "plain: Permission denied"},
        {{.argv = {dir.Path()}}, dir.Path() + ": Permission denied"},
        {{.argv = {dir / "text"}}, dir / "text: Exec format error"},
        {{.argv = {"true"}}, "true: No such file or directory"},  // no $PATH unless asked
        {{.argv = {"brisvel-no-such-program"}, .searchPath = true},
         "brisvel-no-such-program: no such program in $PATH"},
        {{.argv = {probe, "cwd"}, .workingFolder = dir / "gone"},
         probe + " in the folder " + dir / "gone: No such file or directory"},
        {{}, "a program: the argument list is empty"},
    };
    for (const auto& [request, reason] : cases) {
        SCOPED_TRACE(reason);
        // A failed start does not throw. Started tells of it, and Wait returns at once with the
        // reason in startError.
        ChildProcess child(request);
        EXPECT_FALSE(child.Started());
        const ProcessResult r = child.Wait(10s);
        EXPECT_EQ(r.startError, "cannot start " + reason);
        EXPECT_EQ(r.Describe(), r.startError);
        EXPECT_EQ(r.exitStatus, -1);
    }
}

TEST(ChildProcessTest, AGateHoldsItsChildrenUntilItOpens) {
    // The gate is declared before the children because their request holds a pointer to it, so it
    // outlives them.
    StartGate gate;
    ProcessRequest request = Probe({"write", "1", "0"});
    request.gate = &gate;
    ChildProcess first(request), second(request);
    // No output within 300 ms shows that the child is held. The same call also returns false on a
    // time-out without ending the child, which still delivers its "o" below.
    EXPECT_FALSE(first.WaitForOutput("o", 300ms)) << "ran before the gate opened";
    gate.Open();
    EXPECT_EQ(first.Wait(10s).out, "o");
    EXPECT_EQ(second.Wait(10s).out, "o");
}

}  // namespace
}  // namespace brisvel::platform
