// RunningProgram: a program that cannot start names itself, and the end of one is seen without
// waiting, with its exit status or the signal that ended it.
#include "platform/process/RunningProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace brisvel::platform {
namespace {

// Polls until the program ends, at most five seconds.
bool EndsSoon(RunningProgram& program) {
    for (int i = 0; i < 500; ++i) {
        if (program.Ended()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(RunningProgramTest, StartFailuresNameTheProgram) {
    RunningProgram missing({"/no/such/program"});
    EXPECT_FALSE(missing.Started());
    EXPECT_NE(missing.StartError().find("/no/such/program"), std::string::npos);
    EXPECT_TRUE(missing.Ended());
    EXPECT_EQ(missing.ExitStatus(), -1);
    EXPECT_FALSE(RunningProgram({}).Started());
}

TEST(RunningProgramTest, EndsWithItsStatusOrSignal) {
    struct Case {
        const char* script;
        int status;
    };
    for (const Case& c : {Case{"exit 3", 3}, Case{"read x; exit 0", 0}, Case{"kill -9 $$", 137}}) {
        SCOPED_TRACE(c.script);
        RunningProgram program({"/bin/sh", "-c", c.script});  // input at end of file: read ends
        ASSERT_TRUE(program.Started()) << program.StartError();
        ASSERT_TRUE(EndsSoon(program));
        EXPECT_EQ(program.ExitStatus(), c.status);
    }
    RunningProgram slow({"/bin/sh", "-c", "sleep 5"});
    EXPECT_FALSE(slow.Ended());  // running: the look does not wait
}

}  // namespace
}  // namespace brisvel::platform
