// PipedChild: a conversation over the child's standard input and output, its end within a
// time-out, and a program that cannot start.
#include "platform/process/PipedChild.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace brisvel::platform {
namespace {

TEST(PipedChildTest, TalksWithTheChildWhileItRuns) {
    PipedChild child({.argv = {"cat"}, .searchPath = true});
    ASSERT_TRUE(child.Started()) << child.StartError();
    // Each line must come back before the next one is sent, which shows that both directions work
    // while the child is running.
    for (const std::string line : {"one\n", "two\n"}) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error, where SIGPIPE would end the
        // whole test program.
        ASSERT_EQ(send(child.InputFd(), line.data(), line.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(line.size()));
        // The zeros behind the four bytes read end the text for the comparison.
        char back[16] = {};
        ASSERT_EQ(read(child.OutputFd(), back, sizeof back), static_cast<ssize_t>(line.size()));
        EXPECT_EQ(std::string(back), line);
    }
    child.CloseInput();  // cat then ends by itself
    const ProcessResult ended = child.Finish(std::chrono::seconds(10));
    EXPECT_EQ(ended.exitStatus, 0);
    EXPECT_FALSE(ended.timedOut);
}

TEST(PipedChildTest, AChildThatDoesNotEndInTimeIsKilled) {
    PipedChild child({.argv = {"sleep", "30"}, .searchPath = true});
    ASSERT_TRUE(child.Started());
    // The child would sleep for 30 seconds, so a wait of 50 milliseconds must run out.
    const ProcessResult ended = child.Finish(std::chrono::milliseconds(50));
    EXPECT_TRUE(ended.timedOut);
    EXPECT_EQ(ended.Describe(), "timed out and killed");
}

TEST(PipedChildTest, WritingToAChildThatIsGoneFailsWithoutASignal) {
    PipedChild child({.argv = {"true"}, .searchPath = true});
    ASSERT_TRUE(child.Started());
    char none;
    // This read blocks until the child's output closes, so the sends below meet a child that is
    // ending.
    EXPECT_EQ(read(child.OutputFd(), &none, 1), 0);  // its output ended with it
    ssize_t sent = 0;
    // Early sends may still succeed, so the loop tries up to 100 times and stops at the first
    // failure, which leaves its errno for the check.
    for (int i = 0; i < 100 && sent >= 0; ++i) sent = send(child.InputFd(), "x", 1, MSG_NOSIGNAL);
    EXPECT_EQ(sent, -1);
    EXPECT_EQ(errno, EPIPE);
}

TEST(PipedChildTest, AProgramThatCannotStartSaysWhy) {
    PipedChild missing({.argv = {"/no/such/program"}});
    EXPECT_FALSE(missing.Started());
    EXPECT_NE(missing.StartError().find("/no/such/program"), std::string::npos);
    // Without a child there is no descriptor, and Finish may still be called: it returns a result
    // that says not started.
    EXPECT_EQ(missing.InputFd(), -1);
    EXPECT_FALSE(missing.Finish(std::chrono::milliseconds(10)).Started());
    // An empty argument list names no program and fails in the same way.
    PipedChild empty({});
    EXPECT_FALSE(empty.Started());
}

}  // namespace
}  // namespace brisvel::platform
