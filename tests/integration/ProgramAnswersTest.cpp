// The brisvel program asked about itself (--help, --version) and the exit status of each kind of
// run, as the README lists them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

using Result = platform::ProcessResult;
using Args = std::vector<std::string>;

class ProgramAnswersTest : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "home/Memos/notes");
        const Result regsvr = Run({BRISVEL_REGSVR, BRISVEL_MEMO_MODULE});
        ASSERT_EQ(regsvr.exitStatus, 0) << regsvr.Describe() << "\n" << regsvr.err;
        test::TempDir::WriteFile(dir_ / "home/Brisvel.ini",
                                 "[Memos]\r\nClassID=Brisvel.MemoConduit\r\n");
    }
    Result Run(const Args& argv) {
        return test::RunProgram(
            argv, {"BRISVEL_HOME=" + dir_ / "home", "XDG_DATA_HOME=" + dir_ / "data"});
    }
    Result Program(Args arguments) {
        arguments.insert(arguments.begin(), BRISVEL_PROGRAM);
        return Run(arguments);
    }
    test::TempDir dir_;
};

TEST_F(ProgramAnswersTest, HelpAndVersionGoToStandardOutput) {
    for (const Args& help :
         std::vector<Args>{{"--help"}, {"-h"}, {"-AppId", "Memos", "-Database", "4", "--help"}}) {
        SCOPED_TRACE(testing::PrintToString(help));
        const Result r = Program(help);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.err, "");
        // The sync run's usage text, for a terminal: LF line ends, without the failure line.
        EXPECT_EQ(r.out.rfind("Usage: Brisvel -AppId {application id} -Database {Database type}\n"
                              "\nAppId = ",
                              0),
                  0u)
            << r.out;
        EXPECT_NE(r.out.find("    5- ActiveSync\n"), std::string::npos);
        EXPECT_EQ(r.out.find('\r'), std::string::npos);
        EXPECT_EQ(r.out.find("No Application ID Supplied."), std::string::npos);
        EXPECT_NE(r.out.find("Exit status: 0 done, 1 failed, 130 cancelled."), std::string::npos);
    }
    const Result version = Program({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.err, "");
    // "brisvel (Brisvel) " and a version of three numbers.
    const std::string prefix = "brisvel (Brisvel) ";
    EXPECT_EQ(version.out.rfind(prefix, 0), 0u) << version.out;
    const std::string number = version.out.substr(std::min(prefix.size(), version.out.size()));
    EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << version.out;
    EXPECT_EQ(number.find_first_not_of("0123456789.\n"), std::string::npos) << version.out;
    EXPECT_TRUE(!number.empty() && number.back() == '\n') << version.out;
    // Nothing of a run happened: the conduit's folder holds only the notes folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "home/Memos"),
                            std::filesystem::directory_iterator()),
              1);
}

// 0 done (the setup mode without a display lists the conduits), 1 failed (an ActiveSync run with
// no device attached, a HotSync run outside a HotSync, and an install with neither HotSync nor
// ActiveSync there).
TEST_F(ProgramAnswersTest, ExitStatusesMatchTheReadme) {
    const std::vector<std::tuple<Args, int, const char*>> runs = {
        {{"-AppId", "Memos", "-Database", "4"}, 0, ""},
        {{"-AppId", "Nope", "-Database", "4"}, 1, "is not registered with Brisvel"},
        {{"-Database"}, 1, "No Application ID Supplied."},
        {{"-AppId", "Memos", "-Database", "x"}, 1, "is not a number"},
        {{"-AppId", "Memos", "-Database", "0"}, 1, "HotSync Failed to Initialize."},
        {{"-AppId", "Memos", "-Database", "5"},
         1,
         "ActiveSync Failed to Initialize.  Unable to connect to device."},
        {{}, 0, "no display: the setup window needs one; the conduits are listed above"},
        {{"-AppId", "Memos", "-install"}, 1, "neither HotSync nor ActiveSync is installed"},
        // The component server: its ready message, then the end of its input ends it.
        {{"-Embedding"}, 0, ""},
    };
    for (const auto& [arguments, status, text] : runs) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const Result r = Program(arguments);
        EXPECT_EQ(r.exitStatus, status) << r.err;
        EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    }
    // The conduits listed by the setup mode: AppId, author, description, version.
    EXPECT_EQ(Program({}).out.rfind("Memos\t", 0), 0u);
}

}  // namespace
}  // namespace brisvel
