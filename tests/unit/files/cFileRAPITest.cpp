// cFileRAPI over a stand-in device: open modes, the remembered device file pointer, transfers of
// several blocks, the recorded open failures (a missing file, a refused name, a closed or lost
// connection), the name operations on the device, temporary files under \TEMP and the dates on
// the device's clock.
#include "files/cFileRAPI.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "brisvel/Error.h"
#include "unit/platform/RapiFixture.h"

namespace brisvel::rapi::test {
namespace {

namespace fs = std::filesystem;
using brisvel::test::TempDir;

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}
std::string Text(const std::vector<uint8_t>& b) {
    return {b.begin(), b.end()};
}

// A test starts with the connection already made by SetUp. One that needs other device settings
// disconnects, writes them and connects again. The single file object is reused within a test, so
// a later step starts from the name, cursor and error record that the earlier ones left.
class FileRAPITest : public RapiFixture {
  protected:
    void SetUp() override { Connect(); }

    // Gives the recorded message and number as one pair, so that a test can compare both at once.
    // An empty message with 0 means that no error is recorded.
    std::pair<std::string, int32_t> Recorded() const {
        std::string msg;
        int32_t no = 0;
        file.ReadErrorHandler(msg, no);
        return {msg, no};
    }
    // Starts from an empty array, so a read that leaves its array alone gives an empty text here.
    // A position of -1 reads at the cursor.
    std::string ReadAt(int32_t position, int32_t count) {
        std::vector<uint8_t> bytes;
        file.ReadByteArray(bytes, position, count);
        return Text(bytes);
    }

    cFileRAPI file;
};

TEST_F(FileRAPITest, NewObjectIsClosedWithAnEmptyFolder) {
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.FileSize(), -1);
    EXPECT_TRUE(file.IsEOF());
    file.FullFileName("x.pdb");
    EXPECT_EQ(file.FullFileName(), "x.pdb");  // never the program's folder
    file.FullFileName("\\My Documents\\x.pdb");
    EXPECT_EQ(file.FilePath(), "\\My Documents\\");
    // Setting the folder replaces only the folder part and adds the missing separator: \Data and
    // x.pdb become \Data\x.pdb.
    file.FilePath("\\Data");
    EXPECT_EQ(file.FullFileName(), "\\Data\\x.pdb");
}

TEST_F(FileRAPITest, ModesCreateOpenOrEmptyTheFileAtOpen) {
    struct Case {
        const char* mode;
        bool exists;
        bool opens;
        const char* contentAtOpen;  // null: no file
    };
    // W empties a file that exists, while RW keeps its content. W and WR create a missing file, R
    // does not. The mode letters are case-sensitive: lower-case rw does not create the missing
    // file.
    const Case cases[] = {
        {"W", true, true, ""},        {"W", false, true, ""},        {"RW", true, true, "old"},
        {"WR", false, true, ""},      {"", true, true, "old"},       {"R", true, true, "old"},
        {"R", false, false, nullptr}, {"rw", false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode '" << c.mode << "' exists " << c.exists);
        // The file of the case before is still there, so each case first clears the name and then
        // sets up its own starting state.
        fs::remove(Pc("f.pdb"));
        if (c.exists) TempDir::WriteFile(Pc("f.pdb"), "old");
        ASSERT_EQ(file.OpenFile("\\f.pdb", c.mode), c.opens);
        EXPECT_EQ(file.IsOpen(), c.opens);
        ASSERT_EQ(fs::exists(Pc("f.pdb")), c.contentAtOpen != nullptr);
        // The content is looked at while the file is still open, because closing a writable file
        // cuts it at the cursor and could remove the very text being checked.
        if (c.contentAtOpen) {
            EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), c.contentAtOpen);
        }
        file.CloseFile();
    }
}

TEST_F(FileRAPITest, CloseCutsAWritableFileAtTheCursor) {
    TempDir::WriteFile(Pc("f.pdb"), "0123456789");
    ASSERT_TRUE(file.OpenFile("\\f.pdb", "RW"));
    file.WriteByteArray(Bytes("ab"), 4);
    EXPECT_EQ(file.CurrentPos(), 6);
    // Two bytes written at 4 leave the cursor at 6, so closing drops the old bytes 6 to 9 and the
    // file ends after "ab".
    file.CloseFile();
    EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), "0123ab");

    ASSERT_TRUE(file.OpenFile("\\f.pdb", "R"));  // read-only: never cut, writes do nothing
    // With the cursor at 1, a cut at closing would leave just "0", so the unchanged file shows
    // that the read-only mode prevents it.
    file.SetCursorPos(1);
    file.WriteByteArray(Bytes("zz"));
    EXPECT_EQ(Recorded().first, "");  // a refused device write is not an error
    EXPECT_EQ(file.CurrentPos(), 1);
    file.CloseFile();
    EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), "0123ab");
}

// The device pointer is moved behind the object's back: a read that makes no positioning call
// then reads from where it was moved to.
TEST_F(FileRAPITest, SequentialReadsMakeNoPositioningCall) {
    // The letters tell where a read really came from: position 0 holds 'a', 7 holds 'h', 30 holds
    // 'e' and 100 holds 'w'.
    std::string content;
    for (int i = 0; i < 250; ++i) content += static_cast<char>('a' + i % 26);
    TempDir::WriteFile(Pc("f.pdb"), content);
    ASSERT_TRUE(file.OpenFile("\\f.pdb", "R"));
    // The object still believes the pointer to be at 0. Asked for position 0, it sees no need to
    // move it and gets the bytes from 30 on.
    ASSERT_EQ(CeSetFilePointer(file.Handle(), 30, nullptr, FILE_BEGIN), 30u);
    EXPECT_EQ(ReadAt(0, 100), content.substr(30, 100)) << "just opened: the pointer is taken as 0";

    // Opening again without closing first starts afresh, with both the device's pointer and the
    // remembered one at 0.
    ASSERT_TRUE(file.OpenFile("\\f.pdb", "R"));
    EXPECT_EQ(ReadAt(0, 100), content.substr(0, 100));
    ASSERT_EQ(CeSetFilePointer(file.Handle(), 7, nullptr, FILE_BEGIN), 7u);
    // The read of 100 bytes left the remembered pointer at 100, which is the position asked for
    // now, so the bytes come from 7. The cursor is still counted from the position asked for: 100
    // + 10 = 110.
    EXPECT_EQ(ReadAt(100, 10), content.substr(7, 10)) << "sequential: no positioning call";
    EXPECT_EQ(file.CurrentPos(), 110);
    EXPECT_EQ(ReadAt(0, 10), content.substr(0, 10)) << "another position: positioned again";
    EXPECT_EQ(ReadAt(200, 10), content.substr(200, 10));
    // After the last read the remembered pointer is 210 and the cursor is put at 5. The two
    // differ, so the read at the cursor has to position the device again.
    file.SetCursorPos(5);
    EXPECT_EQ(ReadAt(-1, 5), content.substr(5, 5)) << "the cursor moved: positioned again";
}

TEST_F(FileRAPITest, TransfersOfSeveralBlocksAndClampedReads) {
    // Three full blocks and a short one of 123 bytes, so that both the repeated step and the
    // remainder are used.
    std::vector<uint8_t> big(3 * cFileRAPI::kTransferBlock + 123);
    // A plain i * 7 would repeat every 256 bytes. The slowly growing i / 251 shifts each repeat,
    // so that a block lost or swapped does not go unnoticed.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + i / 251);
    ASSERT_TRUE(file.OpenFile("\\big.pdb", "W"));
    file.WriteByteArray(Bytes("head"), 0);
    file.WriteByteArray(big);  // sequential, at the cursor
    EXPECT_EQ(file.CurrentPos(), static_cast<int32_t>(big.size() + 4));
    file.CloseFile();
    ASSERT_EQ(fs::file_size(Pc("big.pdb")), big.size() + 4);

    ASSERT_TRUE(file.OpenFile("\\big.pdb", "R"));
    std::vector<uint8_t> back;
    file.ReadByteArray(back, 4, static_cast<int32_t>(big.size()));
    EXPECT_TRUE(back == big);
    EXPECT_TRUE(file.IsEOF());
    // A read that starts at the end does not empty the array. A caller must therefore not take a
    // filled array as proof that something was read.
    back = Bytes("kept");
    file.ReadByteArray(back, file.FileSize(), 4);  // at the end: the array stays
    EXPECT_EQ(Text(back), "kept");
    // Only 10 of the 100 bytes asked for exist. The array is sized to those 10 and the cursor
    // stops at the end of the file, not 90 bytes behind it.
    file.ReadByteArray(back, file.FileSize() - 10, 100);
    EXPECT_EQ(back.size(), 10u);
    EXPECT_EQ(file.CurrentPos(), file.FileSize());
    EXPECT_EQ(Recorded().first, "");
}

TEST_F(FileRAPITest, OpenFailuresRecordTheDevicesAndTheConnectionsError) {
    TempDir::WriteFile(Pc("held.pdb"), "x");
    // Holds the file open during the whole table. This is what makes the case that opens the same
    // file for writing fail with 32, the Windows sharing violation.
    cFileRAPI holder;
    ASSERT_TRUE(holder.OpenFile("\\held.pdb", "R"));
    struct Case {
        const char* name;
        const char* mode;
        std::string msg;
        int32_t no;
    };
    const Case cases[] = {
        {"\\missing.pdb", "R", "Unknown Error: 2 RAPI Error: 0", 2},
        {"\\no\\such\\folder.pdb", "W", "Unknown Error: 3 RAPI Error: 0", 3},
        {"\\held.pdb", "RW", "Unknown Error: 32 RAPI Error: 0", 32},
        {"\\a\\..\\b.pdb", "R", "Invalid Parameter", 87},
        {"C:\\b.pdb", "W", "Invalid Parameter", 87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(file.OpenFile(c.name, c.mode));
        EXPECT_FALSE(file.IsOpen());
        // All cases use the same object, so each failure must replace the message and number of
        // the one before.
        EXPECT_EQ(Recorded(), std::make_pair(c.msg, c.no));
    }
    EXPECT_TRUE(file.OpenFile("\\missing.pdb", "W"));  // a success clears the record
    EXPECT_EQ(Recorded(), std::make_pair(std::string(), 0));
}

TEST_F(FileRAPITest, WithoutAConnectionOpenSaysItWasClosed) {
    CeRapiUninit();
    EXPECT_FALSE(file.OpenFile("\\f.pdb", "W"));
    // The text is written out here, while the test of a lost connection uses the constant, so a
    // change to the wording is noticed.
    EXPECT_EQ(Recorded(), std::make_pair(std::string("Connection to ActiveSync has been closed."),
                                         int32_t{-2147014795}));
    EXPECT_FALSE(fs::exists(Pc("f.pdb")));
}

TEST_F(FileRAPITest, LostConnectionMidwayStopsTransfersAndFailsTheNextOpen) {
    ASSERT_TRUE(file.OpenFile("\\f.pdb", "RW"));
    file.WriteByteArray(Bytes("abc"), 0);
    DetachDevice();
    // A write over a lost connection reports nothing. A caller can tell only from the cursor,
    // which stays at 3, or from a file size of -1.
    file.WriteByteArray(Bytes("def"));
    EXPECT_EQ(file.CurrentPos(), 3) << "nothing was transferred";
    EXPECT_EQ(Recorded().first, "");
    EXPECT_EQ(file.FileSize(), -1);
    file.CloseFile();  // its failures are passed over
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), "abc");

    EXPECT_FALSE(file.OpenFile("\\f.pdb", "R"));
    EXPECT_EQ(Recorded(),
              std::make_pair(std::string(cFileRAPI::kConnectionClosedMsg), int32_t{-2147014795}));
}

TEST_F(FileRAPITest, AFullDeviceWritesNothingAndRecordsNoError) {
    // The limit is put in place while disconnected, and the new connection then works under it.
    CeRapiUninit();
    Settings("StorageLimit=10\n");
    Connect();
    ASSERT_TRUE(file.OpenFile("\\f.pdb", "W"));
    file.WriteByteArray(Bytes("12345678"), 0);
    // Eight bytes are stored and two would still fit, but the write is refused as a whole. The
    // cursor stays at 8, so closing keeps exactly the first text.
    file.WriteByteArray(Bytes("too much"));
    EXPECT_EQ(file.CurrentPos(), 8);
    EXPECT_EQ(Recorded().first, "");
    file.CloseFile();
    EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), "12345678");
}

TEST_F(FileRAPITest, MoveRenameCopyAndDeleteWorkOnTheDevice) {
    fs::create_directories(Pc("My Documents"));
    fs::create_directories(Pc("Backup"));
    TempDir::WriteFile(Pc("a.pdb"), "data");
    file.FullFileName("\\a.pdb");
    // The move with one name and the delete without a name are called through the interface. Both
    // act on the file the object currently names.
    IPCFile& asInterface = file;
    EXPECT_TRUE(asInterface.MoveFile("\\My Documents\\b.pdb"));
    EXPECT_EQ(TempDir::ReadFile(Pc("My Documents/b.pdb")), "data");
    EXPECT_FALSE(fs::exists(Pc("a.pdb")));
    EXPECT_EQ(file.FullFileName(), "\\a.pdb") << "the object's name stays";
    // The file has already been moved away, so there is nothing left under the old name. Since a
    // move does not update the object, the new name has to be set by hand before going on.
    EXPECT_FALSE(file.MoveFile("\\a.pdb", "\\c.pdb"));

    file.FullFileName("\\My Documents\\b.pdb");
    // Takes a bare file name and stays in the same folder. Unlike a move, it also updates the
    // object's own name.
    EXPECT_TRUE(file.RenameFile("c.pdb"));
    EXPECT_EQ(file.FullFileName(), "\\My Documents\\c.pdb");
    // Setting the extension renames the file on the device, not just the name held by the object.
    file.FileExt("prc");
    EXPECT_EQ(TempDir::ReadFile(Pc("My Documents/c.prc")), "data");

    TempDir::WriteFile(Pc("Backup/c.prc"), "older");
    EXPECT_TRUE(file.CopyFile("\\Backup"));  // replaces the older copy
    EXPECT_EQ(TempDir::ReadFile(Pc("Backup/c.prc")), "data");

    EXPECT_TRUE(file.DeleteFile("\\Backup\\c.prc"));
    EXPECT_FALSE(file.DeleteFile("\\Backup\\c.prc"));
    asInterface.DeleteFile();
    EXPECT_FALSE(fs::exists(Pc("My Documents/c.prc")));
}

TEST_F(FileRAPITest, TempFileOpensUnderTheDevicesTempFolder) {
    TempDir pcTemp;
    // The unique name is made in the PC's temporary folder, and the device's file then takes the
    // same file name under \TEMP.
    brisvel::test::ScopedEnv temp("TEMP", pcTemp.Path());
    ASSERT_TRUE(file.OpenTempFile());
    const std::string pcName = file.TempFileName();
    ASSERT_EQ(fs::path(pcName).parent_path(), fs::path(pcTemp.Path()));
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(fs::path(pcName).filename().string().rfind("bvl", 0), 0u);
    EXPECT_TRUE(fs::exists(pcName)) << "the PC's empty file stays";
    const std::string name = fs::path(pcName).filename().string();
    EXPECT_EQ(file.FullFileName(), "\\TEMP\\" + name);
    EXPECT_TRUE(fs::is_regular_file(Pc("TEMP/" + name)));
    file.CloseFile();

    file.ValidateDirectory("\\Deep\\er");
    EXPECT_TRUE(fs::is_directory(Pc("Deep/er")));
}

TEST_F(FileRAPITest, DatesFollowTheDevicesClock) {
    CeRapiUninit();
    Settings("ClockOffset=7200\n");
    Connect();
    // The device runs 7200 seconds ahead of the PC. Two seconds are taken off here and four added
    // to the upper limit below, which allows two seconds either way.
    const Date before = Date::FromUnixLocal(Date::Now().ToUnixLocal() + 7200 - 2);
    ASSERT_TRUE(file.OpenTempFile());  // how a run reads the device's clock
    const Date now = file.CreateDateTime();
    EXPECT_GE(now.ToUnixLocal(), before.ToUnixLocal());
    EXPECT_LE(now.ToUnixLocal(), before.ToUnixLocal() + 4);
    file.CloseFile();

    const Date set = Date::FromParts(2024, 3, 5, 10, 20, 30);
    ASSERT_TRUE(file.OpenFile("\\f.pdb", "W"));
    file.ModifyDateTime(set);
    file.CloseFile();
    // Opened anew so that the date comes from the device, which also shows that closing the file
    // did not disturb it.
    ASSERT_TRUE(file.OpenFile("\\f.pdb", "R"));
    EXPECT_EQ(file.ModifyDateTime().ToText(), set.ToText());
    file.CloseFile();
    struct stat st {};
    ASSERT_EQ(::stat(Pc("f.pdb").c_str(), &st), 0);
    // 10:20:30 on the device's clock is 08:20:30 on the PC's, two hours earlier.
    EXPECT_EQ(st.st_mtime, set.ToUnixLocal() - 7200) << "the PC keeps its own time";
}

TEST_F(FileRAPITest, TextLinesOnTheDevice) {
    ASSERT_TRUE(file.OpenFile("\\t.txt", "RW"));
    file.PrintLine("one");
    file.PrintLine("two");
    file.CloseFile();
    ASSERT_TRUE(file.OpenFile("\\t.txt", "R"));
    EXPECT_EQ(file.ReadAllData(), "one\r\ntwo\r\n");
    std::string line;
    // Goes back to the start for reading line by line. The line ends that PrintLine added are not
    // part of what InputLine returns.
    file.Reset();
    file.InputLine(line);
    EXPECT_EQ(line, "one");
    file.InputLine(line);
    EXPECT_EQ(line, "two");
    EXPECT_TRUE(file.IsEOF());
}

TEST_F(FileRAPITest, IniMembersFailAtOnce) {
    file.FullFileName("\\a.ini");
    std::string value = "old";
    try {
        // The default is stored before the error is thrown, so a caller that catches it finds
        // "dflt" and not the old value.
        file.ReadINI("S", "K", value, "dflt");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Source(), "IniFile::ReadIni");
        EXPECT_EQ(e.Description(), "\\a.ini not Found");
    }
    EXPECT_EQ(value, "dflt");
    EXPECT_THROW(file.ReadINISection(Variant("S")), Error);
    try {
        file.DeleteIniAll("S");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Source(), "IniFile::DeleteIniAll");
    }
}

}  // namespace
}  // namespace brisvel::rapi::test
