// The built program as a component server (brisvel -Embedding) on a socket pair in place of its
// standard input and output: the conversation with the HotSync manager, its orderly ends, and a
// message that does not parse ending it with a nonzero status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "brisvel/Error.h"
#include "pdsync/ConduitPipe.h"
#include "pdsync/PDDirect.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

using namespace std::chrono_literals;
using pdsync::CallArg;
using pdsync::CallResult;
using pdsync::ComponentOp;
using pdsync::PipeKind;
using pdsync::PipeMessage;

// brisvel -Embedding with one end of a socket pair as its standard input and output and its
// standard error in a file.
class Server {
  public:
    // Everything that allocates memory is done before the fork, so the child only has to redirect
    // its descriptors and exec. The child gets fds[1] as both descriptor 0 and descriptor 1, and
    // the test keeps fds[0].
    explicit Server(const test::TempDir& dir) : errFile_(dir / "stderr") {
        int fds[2];
        // Close-on-exec drops the child's copies of both ends at execve, while the duplicates that
        // dup2 puts on 0 and 1 stay open. If the program inherited fds[0], closing our end would
        // never look like end of file to it.
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        std::vector<std::string> env = {"BRISVEL_HOME=" + dir / "home",
                                        "XDG_DATA_HOME=" + dir / "data",
                                        "QT_QPA_PLATFORM=offscreen"};
        std::vector<char*> envp;
        // An inherited BRISVEL_HOME is left out (the prefix is 13 characters with its equals
        // sign), so the one added below is the only one the program sees.
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).substr(0, 13) != "BRISVEL_HOME=") envp.push_back(*e);
        // envp points into the strings of env, which must not be changed or moved until execve has
        // run.
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = BRISVEL_PROGRAM, flag = "-Embedding";
        char* argv[] = {program.data(), flag.data(), nullptr};
        pid_ = fork();
        if (pid_ == 0) {
            // _exit leaves without running the test program's exit handlers or flushing its
            // buffered output a second time. Status 126 means the redirection failed, 127 that the
            // program could not be started.
            int err = open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || dup2(fds[1], 0) < 0 || dup2(fds[1], 1) < 0 || dup2(err, 2) < 0)
                _exit(126);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        // While the parent held a copy of the server's end, a read here would not see end of file
        // when the server exits.
        close(fds[1]);
        fd_ = fds[0];
        pipe_.emplace(fd_, fd_);
    }
    ~Server() {
        if (pid_ > 0) {
            // pid_ is positive only until ExitStatus has reaped the child. The guard matters: kill
            // with -1 would signal every process the user may signal.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        CloseOurEnd();
    }

    void Send(PipeKind kind, std::vector<uint8_t> payload = {}) { pipe_->Write({kind, payload}); }
    // Bypasses the framing of MessagePipe so that malformed bytes can be sent. A failed ASSERT
    // returns from this helper only, not from the test that called it.
    void SendRaw(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    PipeMessage Read() { return pipe_->Read(60s); }
    void CloseOurEnd() {
        if (fd_ >= 0) close(fd_);
        // Marks the end as closed, so that the later call from the destructor does not close a
        // descriptor number that may have been reused.
        fd_ = -1;
    }
    // The exit status, waiting at most a minute; -1 when it did not exit by itself.
    int ExitStatus() {
        int status = 0;
        // 6000 polls of 10 ms make the minute.
        for (int i = 0; i < 6000; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // Keeps the destructor from signalling a reaped process. Call ExitStatus no more
                // than once after it succeeds, since waitpid takes -1 as any child.
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        // pid_ is still set here, so the destructor kills the server that did not end.
        return -1;
    }
    std::string Err() const { return test::TempDir::ReadFile(errFile_); }

  private:
    std::string errFile_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::optional<pdsync::MessagePipe> pipe_;
};

std::vector<uint8_t> Call(ComponentOp op, std::vector<CallArg> args = {}) {
    return pdsync::EncodeCall({op, std::move(args)});
}

// The first argument selects the piece of information. The leading flag of each argument tells
// text (true, third member) from a number (second member).
std::vector<uint8_t> InfoCall(int32_t infoType) {
    return Call(ComponentOp::kGetConduitInfo,
                {{false, infoType, {}}, {false, 0, {}}, {false, 0, {}}, {true, 0, "Jane"}});
}

class ComponentServerTest : public testing::Test {
  protected:
    // Belongs to the fixture and so outlives the Server local to a test, whose standard error file
    // lies in it.
    test::TempDir dir_;
};

TEST_F(ComponentServerTest, ServesCallsAndEndsOnQuit) {
    Server server(dir_);
    ASSERT_EQ(server.Read().kind, PipeKind::kReady);
    server.Send(PipeKind::kStart,
                pdsync::EncodeStart({pdsync::PDUtility::TextToCode("ZZZZ"), 0, "Jane", 7, {}}));

    server.Send(PipeKind::kCall, InfoCall(0));
    PipeMessage answer = server.Read();
    ASSERT_EQ(answer.kind, PipeKind::kReturn);
    CallResult name = pdsync::DecodeResult(answer.payload);
    EXPECT_EQ(name.type, CallResult::Type::kText);
    EXPECT_EQ(name.text, "HotSync/ActiveSync Conduit Manager");
    server.Send(PipeKind::kCall, InfoCall(3));
    CallResult version = pdsync::DecodeResult(server.Read().payload);
    EXPECT_EQ(version.type, CallResult::Type::kDouble);
    EXPECT_EQ(version.real, 1.0);

    // No conduit has the creator id: three log entries, the text on standard error, false.
    server.Send(PipeKind::kCall, Call(ComponentOp::kBeginProcess));
    const std::string text = "No Application ID found for the CreatorID supplied by HotSync.";
    const pdsync::LogMessage expected[] = {
        {"CreatorID: ZZZZ", -1, -1, 0}, {"ZZZZ\n", 21, -1, 0}, {text, -1, -1, 0}};
    // Log entries and the return value share one stream, so all three must be read, in this order,
    // before the kReturn that follows them.
    for (const pdsync::LogMessage& entry : expected) {
        PipeMessage log = server.Read();
        ASSERT_EQ(log.kind, PipeKind::kLog);
        pdsync::LogMessage got = pdsync::DecodeLog(log.payload);
        EXPECT_EQ(got.text, entry.text);
        EXPECT_EQ(got.activity, entry.activity);
        EXPECT_EQ(got.a, -1);
        EXPECT_EQ(got.b, 0);
    }
    PipeMessage returned = server.Read();
    ASSERT_EQ(returned.kind, PipeKind::kReturn);
    CallResult result = pdsync::DecodeResult(returned.payload);
    EXPECT_EQ(result.type, CallResult::Type::kBool);
    EXPECT_FALSE(result.boolean);

    server.Send(PipeKind::kQuit);
    // Waiting for the exit first means the standard error file is complete when the next line
    // searches it.
    EXPECT_EQ(server.ExitStatus(), 0) << server.Err();
    EXPECT_NE(server.Err().find(text), std::string::npos) << server.Err();
}

TEST_F(ComponentServerTest, ClosedPipeEndsItCleanly) {
    Server server(dir_);
    ASSERT_EQ(server.Read().kind, PipeKind::kReady);
    // The stream ends between two messages, even before a start was sent, and that counts as an
    // orderly end; ending inside a message does not, as the last case of the next test shows.
    server.CloseOurEnd();
    EXPECT_EQ(server.ExitStatus(), 0) << server.Err();
}

TEST_F(ComponentServerTest, MessagesThatDoNotParseEndItWithALine) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* expected;
    };
    // A message is a kind byte, a four-byte length with the low byte last, and the payload. Here
    // the length 2 matches the bytes 3 and 0, so the framing is whole and only the call inside is
    // too short.
    std::vector<uint8_t> shortCall = {'C', 0, 0, 0, 2, 3, 0};
    std::vector<uint8_t> wrongArgs = {'C', 0, 0, 0, 0};
    std::vector<uint8_t> payload = Call(ComponentOp::kGetConduitInfo, {{true, 0, "x"}});
    // Only the low length byte is filled in, which holds for a payload under 256 bytes.
    wrongArgs[4] = static_cast<uint8_t>(payload.size());
    wrongArgs.insert(wrongArgs.end(), payload.begin(), payload.end());
    const Case cases[] = {
        {"unknown kind", {'x', 0, 0, 0, 0}, "a message of unknown kind 0x78"},
        {"cut call", shortCall, "a call message that does not parse"},
        {"wrong arguments", wrongArgs, "GetConduitInfo with 1 arguments: it takes 4"},
        {"answer out of place", {'A', 0, 0, 0, 0}, "kind 'A' has no place here"},
        {"cut message, then closed", {'S', 0, 0, 0, 9, 1}, "in the middle of a message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends its server, so each needs a new one.
        Server server(dir_);
        ASSERT_EQ(server.Read().kind, PipeKind::kReady);
        server.SendRaw(c.bytes);
        // The cut message announces 9 bytes and brings 1; without this close the server would go
        // on waiting for the other 8.
        server.CloseOurEnd();
        int status = server.ExitStatus();
        EXPECT_NE(status, 0);
        // -1 stands for a death by signal or a timeout, so the two checks together demand that the
        // program itself chose a nonzero status.
        EXPECT_NE(status, -1);
        EXPECT_NE(server.Err().find(c.expected), std::string::npos) << server.Err();
    }
}

}  // namespace
}  // namespace brisvel
