// brisvel-pdb run as a program: info as text and JSON, dump, resource databases, and how it
// fails on bad files and wrong usage.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "support/PdbTestFiles.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace brisvel::pdbtest {
namespace {

// A resource database: the header of `layout` (its attributes should mark a resource
// database), then one 10-byte entry per resource, the two filler bytes and the data.
struct Res {
    // Copied into the entry as it stands, so it must be exactly four characters: any other length
    // shifts the later entries off their 10-byte grid.
    std::string type;
    uint16_t id;
    Bytes data;
};
// Build supplies the header and this function writes the rest. `layout` is taken by value, so
// clearing its records does not touch the caller's copy.
Bytes Prc(Layout layout, const std::vector<Res>& resources) {
    layout.records.clear();
    Bytes file = Build(layout);
    // Keeps only the 78 header bytes; the two-byte count at offset 76, the last field of the
    // header, is then overwritten with the number of resources.
    file.resize(78);
    PutBig(file, 76, static_cast<uint32_t>(resources.size()), 2);
    // Where the first resource's data will start. For two resources that is 78 + 20 + 2 = 100, or
    // 0x64, and each entry then moves it on by its data's size.
    uint32_t at = static_cast<uint32_t>(78 + 10 * resources.size() + 2);
    for (const Res& r : resources) {
        file.insert(file.end(), r.type.begin(), r.type.end());
        // Makes room for the id (two bytes) and the offset (four bytes), which are then filled in
        // counting back from the end of the file.
        file.resize(file.size() + 6);
        PutBig(file, file.size() - 6, r.id, 2);
        PutBig(file, file.size() - 4, at, 4);
        at += static_cast<uint32_t>(r.data.size());
    }
    // The filler bytes, already counted in the + 2 above; without them every offset would point
    // two bytes too far.
    file.resize(file.size() + 2);
    for (const Res& r : resources) file.insert(file.end(), r.data.begin(), r.data.end());
    return file;
}

using Result = platform::ProcessResult;

class PdbToolTest : public ::testing::Test {
  protected:
    test::TempDir dir;

    Result Run(std::vector<std::string> args) {
        args.insert(args.begin(), BRISVEL_PDB_TOOL);
        return test::RunProgram(args);
    }
    // Returns the full path, so a call can stand directly among the arguments of Run. A second
    // call with the same name replaces the file.
    std::string Write(const std::string& name, const Bytes& bytes) {
        test::TempDir::WriteFile(dir / name, std::string(bytes.begin(), bytes.end()));
        return dir / name;
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
    // The header and two 8-byte record entries end at 94, and two filler bytes bring AppInfo to
    // 96. Its three bytes put record 1 at 99 and record 2 at 101, for a file of 102 bytes. The
    // quotes in the name test the JSON escaping.
    Bytes sample = Build(Layout{.name = "Sample \"q\"",
                                .appInfo = {1, 2, 3},
                                .records = {{{0x41, 0x42}, 0x40, 7}, {{0x43}, 0x80, 9}}});
};

// Comparing the entire output fixes the order of the keys, the spacing and the final newline.
// Numbers are decimal here, so attribute bytes 0x40 and 0x80 appear as 64 and 128.
TEST_F(PdbToolTest, InfoJsonHasExactlyTheKeysInOrder) {
    const Result r = Run({"info", "--json", Write("s.pdb", sample)});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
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
    const Result info = Run({"info", file});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_TRUE(Has(info.out, "Kind:                record database\n")) << info.out;
    EXPECT_TRUE(Has(info.out, "Records:             2")) << info.out;
    // The columns are index, offset (0x63 is 99), size, attribute byte, category, unique id and
    // flag names.
    EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(1\s+0x63\s+2\s+0x40\s+0\s+7\s+dirty)")))
        << info.out;

    const Result dump = Run({"dump", file});
    ASSERT_EQ(dump.exitStatus, 0) << dump.err;
    // The hex dump counts from the start of the record, not of the file, hence 00000000 for data
    // that lies at 99.
    EXPECT_TRUE(Has(dump.out,
                    "Record 1  id 7  attributes 0x40 (dirty; category 0)  size 2\n"
                    "  00000000  41 42"))
        << dump.out;
    EXPECT_TRUE(Has(dump.out, "AppInfo  size 3\n  00000000  01 02 03"));
    EXPECT_TRUE(Has(dump.out, "SortInfo  none"));
    // Reading changes nothing.
    EXPECT_EQ(test::TempDir::ReadFile(dir / "s.pdb"), std::string(sample.begin(), sample.end()));
}

// The header's times keep their time of day (Palm seconds are not whole days), its attribute
// bits are named, and each record's byte splits into flags and category.
TEST_F(PdbToolTest, InfoNamesFlagsCategoriesAndTimes) {
    // 0x100C is 0x1000 + 0x0008 + 0x0004: the lower two bits have names, and the one without a
    // name must still be shown. The time added to the day is 13:45:07, and a backup time of 0
    // reads as "never".
    const Bytes file = Build(Layout{
        .attributes = 0x100C,
        .created = kTodayPalm + 13 * 3600 + 45 * 60 + 7,
        .backup = 0,
        .records = {
            {{1}, 0x40 | 3, 1}, {{2}, 0x80 | 0x08, 2}, {{3}, 0x10 | 0x0F, 3}, {{4}, 0x20, 4}}});
    const Result r = Run({"info", Write("f.pdb", file)});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Attributes:          0x100C (dirty AppInfo, backup, unnamed 0x1000)"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "Created:             2024-03-05 13:45:07 (")) << r.out;
    EXPECT_TRUE(Has(r.out, "Backed up:           never (0)")) << r.out;
    // Each row pairs an attribute byte with its category, id and flags. The high half of the byte
    // holds flags and the low half the category, so 0x43 is dirty in category 3. In a deleted
    // record 0x08 means archive instead, so 0x88 shows "-" for the category.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"0x43", R"(3\s+1\s+dirty)"},
        {"0x88", R"(-\s+2\s+deleted, archive)"},
        {"0x1F", R"(15\s+3\s+secret)"},
        {"0x20", R"(0\s+4\s+busy)"},
    };
    for (const auto& [byte, rest] : rows) {
        SCOPED_TRACE(byte);
        EXPECT_TRUE(std::regex_search(r.out, std::regex(std::string(byte) + R"(\s+)" + rest)))
            << r.out;
    }
}

// The file given is the file read: no ".pdb" is added, and a folder or a missing file is named
// as what it is.
TEST_F(PdbToolTest, OpensExactlyTheFileGiven) {
    Write("plain", sample);
    // A decoy: if the tool added ".pdb" to the path, the name shown would be "Other".
    Write("plain.pdb", Build(Layout{.name = "Other"}));
    const Result plain = Run({"info", dir / "plain"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_TRUE(Has(plain.out, "Name:                Sample \"q\"\n")) << plain.out;
    EXPECT_TRUE(Has(plain.out, "File:                " + dir / "plain" + "\n")) << plain.out;

    std::filesystem::create_directory(dir / "folder");
    // The / only appends to the folder's path, so each message here is the path followed by the
    // complaint. /dev/null exists but is neither a folder nor a regular file.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir / "folder", dir / "folder: is a folder, not a database file"},
        {dir / "missing", dir / "missing: no such file"},
        {"/dev/null", "/dev/null: is not a regular file"},
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path);
        const Result r = Run({"info", path});
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "brisvel-pdb: " + message + "\n");
    }
}

TEST_F(PdbToolTest, ResourceDatabasesShowTheirResourceList) {
    // Bit 0x0001 of the attributes is what marks the file as a resource database.
    const Bytes prc = Prc(Layout{.name = "Tool", .attributes = 0x0001, .type = "appl"},
                          {{"code", 1, {0xAA, 0xBB, 0xCC}}, {"tver", 1000, {0x31}}});
    const std::string file = Write("t.prc", prc);
    const Result info = Run({"info", file});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_TRUE(Has(info.out, "Kind:                resource database\n")) << info.out;
    EXPECT_TRUE(Has(info.out, "(resource database)")) << info.out;
    EXPECT_TRUE(Has(info.out, "Resources:           2\n")) << info.out;
    // An entry stores no size, so it follows from the offsets: 0x67 - 0x64 gives 3 for the first
    // resource, and the last one runs to the end of the file at 0x68, giving 1.
    EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(1\s+code\s+1\s+0x64\s+3\n)")))
        << info.out;
    EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(2\s+tver\s+1000\s+0x67\s+1\n)")));

    const Result json = Run({"info", "--json", file});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_TRUE(Has(json.out,
                    "\"resourceCount\":2,\"resources\":[{\"index\":1,\"type\":\"code\","
                    "\"id\":1,\"offset\":100,\"size\":3},"))
        << json.out;

    const Result dump = Run({"dump", file});
    ASSERT_EQ(dump.exitStatus, 0) << dump.err;
    EXPECT_TRUE(Has(dump.out, "Resource 1  type code  id 1  size 3\n  00000000  AA BB CC"))
        << dump.out;

    // A resource list that does not fit, or an entry pointing outside the file, is named.
    Bytes shortList(prc.begin(), prc.begin() + 90);
    // The offset field of the second entry lies at 78 + 10 + 6, after the first entry and its own
    // type and id. 4000 is 0xFA0, far past the 0x68 bytes of the file.
    Bytes pastEnd = prc;
    PutBig(pastEnd, 78 + 10 + 6, 4000, 4);
    Bytes descending = prc;
    // 0x68 is the length of the file and so not beyond its end, but it is greater than the 0x67 of
    // the second entry; the complaint is therefore about the order.
    PutBig(descending, 78 + 6, 0x68, 4);
    // The short list was cut at 90 bytes (0x5A), while two entries need 78 + 20 = 98 (0x62).
    const std::vector<std::pair<Bytes, std::string>> bad = {
        {shortList, "resource list: 2 entries end at 0x62, beyond end of file (0x5A)"},
        {pastEnd, "resource 2: offset 0xFA0 beyond end of file (0x68)"},
        {descending, "resource 1: offset 0x68 lies after the next piece at 0x67"},
    };
    for (const auto& [bytes, reason] : bad) {
        SCOPED_TRACE(reason);
        const Result r = Run({"info", Write("bad.prc", bytes)});
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_TRUE(Has(r.err, "bad.prc: " + reason)) << r.err;
    }
}

TEST_F(PdbToolTest, ReadsARealResourceDatabase) {
    const std::string real = BRISVEL_REAL_PDB_DIR "/pilot-link__getrom.prc";
    // Without the fixture the test is skipped rather than failed.
    if (!std::filesystem::exists(real)) GTEST_SKIP() << "fixture not found: " << real;
    const Result r = Run({"info", real});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Type / creator:      appl / getr\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "Resources:           7\n")) << r.out;
    // With seven entries the data starts at 78 + 70 + 2 = 150, which is 0x96.
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(1\s+code\s+1\s+0x96\s+458\n)"))) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(7\s+pref\s+1\s+0x30F\s+10\n)"))) << r.out;
}

TEST_F(PdbToolTest, BadFilesGiveOneLineOnStandardErrorAndStatusTwo) {
    // Cut inside the record list: its two 8-byte entries would end at 94.
    Bytes truncated(sample.begin(), sample.begin() + 90);
    Bytes pastEnd = sample;
    // A record entry begins with its offset, so byte 78 is the offset of record 1. 5000 is 0x1388,
    // and the file has 102 bytes.
    PutBig(pastEnd, 78, 5000, 4);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {Write("cut.pdb", truncated), "record list"},
        {Write("end.pdb", pastEnd), "record 1: offset 0x1388 beyond end of file"},
        {Write("tiny.pdb", Bytes(10, 0)), "fewer than the 78 of a header"},
    };
    for (const auto& [file, reason] : cases) {
        // Every bad file goes through all three forms of the command. `args` is a copy, so adding
        // the file name leaves the list of forms as it was.
        for (std::vector<std::string> args :
             std::vector<std::vector<std::string>>{{"info"}, {"info", "--json"}, {"dump"}}) {
            args.push_back(file);
            SCOPED_TRACE(testing::PrintToString(args));
            const Result r = Run(args);
            EXPECT_EQ(r.exitStatus, 2);
            // Nothing may be printed before the file has been found good, or a reader of the JSON
            // would get a partial document.
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
            // Exactly one newline means exactly one line of complaint.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

TEST_F(PdbToolTest, HelpVersionAndWrongUsage) {
    const Result help = Run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_TRUE(Has(help.out, "Usage: brisvel-pdb info"));
    const Result version = Run({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // regex_match has to cover the whole output, so nothing may stand beside the three-part
    // version number and its newline.
    EXPECT_TRUE(
        std::regex_match(version.out, std::regex(R"(brisvel-pdb \(Brisvel\) \d+\.\d+\.\d+\n)")))
        << version.out;
    const std::vector<std::vector<std::string>> wrong = {{},
                                                         {"frob", "x.pdb"},
                                                         {"info"},
                                                         {"info", "--yaml", "x.pdb"},
                                                         {"dump", "a", "b"},
                                                         {"--version", "x.pdb"}};
    for (const auto& args : wrong) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Result r = Run(args);
        // 64 sets wrong usage apart from the 2 given for a file that cannot be read.
        EXPECT_EQ(r.exitStatus, 64);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Has(r.err, "Usage:"));
    }
}

}  // namespace
}  // namespace brisvel::pdbtest
