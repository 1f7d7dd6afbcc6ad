// scripts/demo.sh around stand-ins for the setup and the programs: it reports each stage and the
// build's progress, shows the compiler's errors when the build fails, and exits with the status of
// what failed.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

namespace fs = std::filesystem;

using Result = platform::ProcessResult;

class DemoScriptTest : public testing::Test {
  protected:
    void SetUp() override {
        // copy_file does not create missing folders, so this comes first.
        fs::create_directories(dir_ / "scripts");
        fs::copy_file(BRISVEL_SOURCE_DIR "/scripts/demo.sh", dir_ / "scripts/demo.sh");
    }
    // A small executable shell script at `name` inside the copy.
    void Script(const std::string& name, const std::string& body) {
        fs::create_directories(fs::path(dir_ / name).parent_path());
        test::TempDir::WriteFile(dir_ / name, "#!/usr/bin/env bash\n" + body);
        // Replaces the whole mode with 0700; a newly written file has no execute bit.
        fs::permissions(dir_ / name, fs::perms::owner_all);
    }
    Result Demo() { return test::RunProgram({"bash", dir_ / "scripts/demo.sh"}); }
    test::TempDir dir_;
};

TEST_F(DemoScriptTest, AFailedSetupOrBuildShowsWhyAndKeepsItsStatus) {
    // Each entry holds the body of setup.sh, its exit status and the text that must reach standard
    // error. Status 7 in the second shows that the status is passed on and not turned into a plain
    // 1.
    const std::vector<std::tuple<std::string, int, std::string>> failures = {
        {"echo '-- Configuring done'\n"
         "for i in 1 2 3 4 5 6 7 8 9; do echo \"[$i/20] Building CXX object o$i.o\"; done\n"
         "echo 'FAILED: src/a.o'\n"
         "echo '/usr/bin/c++ -c ../src/a.cpp'\n"
         "echo \"../src/a.cpp:3:5: error: expected ';' before '}' token\" >&2\n"
         "echo 'ninja: build stopped: subcommand failed.'\n"
         "exit 1\n",
         1, "../src/a.cpp:3:5: error: expected ';' before '}' token"},
        {"echo 'Missing packages. Install them with:' >&2\n"
         "echo 'sudo apt-get install -y --no-install-recommends ninja-build' >&2\n"
         "exit 7\n",
         7, "sudo apt-get install -y --no-install-recommends ninja-build"},
    };
    for (const auto& [setup, status, why] : failures) {
        SCOPED_TRACE(why);
        Script("scripts/setup.sh", setup);
        const Result r = Demo();
        EXPECT_EQ(r.exitStatus, status) << r.Describe();
        EXPECT_NE(r.out.find("== checking the packages"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("(exit status " + std::to_string(status) + ")"), std::string::npos);
        EXPECT_EQ(r.out.find("== brisvel -AppId"), std::string::npos) << "ran on after a failure";
    }
    // The build's stages and its progress were shown as it went.
    Script("scripts/setup.sh", std::get<0>(failures[0]));
    const Result r = Demo();
    EXPECT_NE(r.out.find("== configured\n== building\n   2/20 steps\n   4/20 steps\n"),
              std::string::npos)
        << r.out;
}

TEST_F(DemoScriptTest, TheRunsStatusIsTheScriptsStatus) {
    // Ends with status 0 and no build steps, which the script must report as a build that is up to
    // date.
    Script("scripts/setup.sh", "echo 'ninja: no work to do.'\n");
    Script("build/platform/tools/brisvel-regsvr", "echo registered\n");
    // Leaves a log under the BRISVEL_HOME it is given and then fails, as a failed sync would.
    Script("build/app/brisvel",
           "mkdir -p \"$BRISVEL_HOME/Memos/me\"; echo 'Sync Failed' >\"$BRISVEL_HOME/Memos/me/"
           "Memos.log\"\nexit 1\n");
    Script("build/tools/brisvel-pdb", "echo \"info of $2\"\n");
    const Result r = Demo();
    EXPECT_EQ(r.exitStatus, 1) << r.Describe() << "\n" << r.err;
    for (const char* shown : {"== the build is up to date\n", "== making the demonstration home",
                              "== exit status 1\n", "info of ", "Sync Failed\n"})
        EXPECT_NE(r.out.find(shown), std::string::npos) << shown << "\n" << r.out;
}

}  // namespace
}  // namespace brisvel
