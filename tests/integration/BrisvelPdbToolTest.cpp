// brisvel-pdb run as a program: info as text and JSON, dump, and how it fails on bad files and
// wrong usage.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>

#include "PdbTestFiles.h"
#include "support/TempDir.h"

namespace brisvel::pdbtest {
namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

class PdbToolTest : public ::testing::Test {
  protected:
    test::TempDir dir;

    Result Run(const std::string& args) {
        const std::string command = std::string("'") + BRISVEL_PDB_TOOL + "' " + args + " >'" +
                                    dir / "out" + "' 2>'" + dir / "err" + "'";
        const int raw = std::system(command.c_str());
        Result r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = test::TempDir::ReadFile(dir / "out");
        r.err = test::TempDir::ReadFile(dir / "err");
        return r;
    }
    std::string Write(const std::string& name, const Bytes& bytes) {
        test::TempDir::WriteFile(dir / name, std::string(bytes.begin(), bytes.end()));
        return "'" + dir / name + "'";
    }
    Bytes sample = Build(Layout{.name = "Sample \"q\"",
                                .appInfo = {1, 2, 3},
                                .records = {{{0x41, 0x42}, 0x40, 7}, {{0x43}, 0x80, 9}}});
};

TEST_F(PdbToolTest, InfoJsonHasExactlyTheKeysInOrder) {
    const Result r = Run("info --json " + Write("s.pdb", sample));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        r.out,
        "{\"name\":\"Sample \\\"q\\\"\",\"attributes\":0,\"version\":1,\"created\":2952790016,"
        "\"modified\":2952790272,\"backup\":0,\"modificationNumber\":3,\"appInfoOffset\":96,"
        "\"appInfoSize\":3,\"sortInfoOffset\":0,\"sortInfoSize\":0,\"type\":\"DATA\","
        "\"creator\":\"test\",\"uniqueIdSeed\":0,\"nextRecordListId\":0,\"recordCount\":2,"
        "\"records\":[{\"index\":1,\"offset\":99,\"size\":2,\"attributes\":64,\"uniqueId\":7},"
        "{\"index\":2,\"offset\":101,\"size\":1,\"attributes\":128,\"uniqueId\":9}]}\n");
}

TEST_F(PdbToolTest, InfoAndDumpShowTheRecords) {
    const std::string file = Write("s.pdb", sample);
    const Result info = Run("info " + file);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Records:             2"), std::string::npos) << info.out;
    EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(1\s+0x63\s+2\s+0x40\s+7)"))) << info.out;

    const Result dump = Run("dump " + file);
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("Record 1  id 7  attributes 0x40  size 2\n  00000000  41 42"),
              std::string::npos)
        << dump.out;
    EXPECT_NE(dump.out.find("AppInfo  size 3\n  00000000  01 02 03"), std::string::npos);
    EXPECT_NE(dump.out.find("SortInfo  none"), std::string::npos);
    // Reading changes nothing.
    EXPECT_EQ(test::TempDir::ReadFile(dir / "s.pdb"), std::string(sample.begin(), sample.end()));
}

TEST_F(PdbToolTest, BadFilesGiveOneLineOnStandardErrorAndStatusTwo) {
    Bytes truncated(sample.begin(), sample.begin() + 90);
    Bytes pastEnd = sample;
    PutBig(pastEnd, 78, 5000, 4);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {Write("cut.pdb", truncated), "record list"},
        {Write("end.pdb", pastEnd), "record 1: offset 0x1388 beyond end of file"},
        {"'" + dir / "missing.pdb" + "'", "cannot open"},
    };
    for (const auto& [file, reason] : cases) {
        for (const char* command : {"info ", "info --json ", "dump "}) {
            SCOPED_TRACE(std::string(command) + file);
            const Result r = Run(std::string(command) + file);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

TEST_F(PdbToolTest, HelpAndWrongUsage) {
    const Result help = Run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: brisvel-pdb info"), std::string::npos);
    for (const char* args : {"", "frob x.pdb", "info", "info --yaml x.pdb", "dump a b"}) {
        SCOPED_TRACE(args);
        const Result r = Run(args);
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Usage:"), std::string::npos);
    }
}

}  // namespace
}  // namespace brisvel::pdbtest
