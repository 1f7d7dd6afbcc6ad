// The device's files over the device interface: dispositions, transfers and positions, names found
// without regard to case, paths that would leave the device folder, name operations, times on the
// device's clock, and the storage limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "platform/rapi/Utf16Text.h"
#include "unit/platform/RapiFixture.h"

namespace brisvel::rapi::test {
namespace {

namespace fs = std::filesystem;
using brisvel::test::TempDir;

class RapiFilesTest : public RapiFixture {
  protected:
    // Each test starts with a connection. Those that need other device settings end it, write the
    // settings and connect again.
    void SetUp() override { Connect(); }
};

TEST_F(RapiFilesTest, DispositionsCreateOpenOrRefuse) {
    // One open: the state before it, the call's arguments, and the error and file content expected
    // after it. A refused open must leave the file as it was and must not create one.
    struct Case {
        bool exists;
        uint32_t access, disposition;
        uint32_t error;            // 0: the open succeeds
        const char* contentAfter;  // of the file after the open; null: no file
    };
    const Case cases[] = {
        {false, GENERIC_WRITE, CREATE_ALWAYS, 0, ""},
        {true, GENERIC_WRITE, CREATE_ALWAYS, 0, ""},
        {false, GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND, nullptr},
        {true, GENERIC_READ, OPEN_EXISTING, 0, "old"},
        {false, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, 0, ""},
        {true, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, 0, "old"},
        {true, GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS, "old"},
        {false, GENERIC_WRITE, 9, ERROR_INVALID_PARAMETER, nullptr},
        {false, 0, OPEN_ALWAYS, ERROR_INVALID_PARAMETER, nullptr},
        {false, 0x20000000, OPEN_ALWAYS, ERROR_INVALID_PARAMETER, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "exists " << c.exists << " disposition "
                                          << c.disposition << " access " << c.access);
        // Removes what the case before left behind, so that each case starts from its own state; a
        // file that is not there is no error.
        fs::remove(Pc("f.pdb"));
        if (c.exists) TempDir::WriteFile(Pc("f.pdb"), "old");
        HANDLE file = Open(u"\\f.pdb", c.disposition, c.access);
        if (c.error == 0) {
            ASSERT_NE(file, INVALID_HANDLE_VALUE) << CeGetLastError();
            // The file is opened without sharing, so a handle left open would make the opens of
            // later cases fail.
            EXPECT_TRUE(CeCloseHandle(file));
        } else {
            EXPECT_EQ(file, INVALID_HANDLE_VALUE);
            EXPECT_EQ(CeGetLastError(), c.error);
        }
        // This check ends the test on a mismatch, so the content is read just when the file is
        // there.
        ASSERT_EQ(fs::exists(Pc("f.pdb")), c.contentAfter != nullptr);
        if (c.contentAfter) {
            EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), c.contentAfter);
        }
    }
}

TEST_F(RapiFilesTest, ReadWriteSeekSizeAndSetEnd) {
    HANDLE file = Open(u"\\f.pdb", CREATE_ALWAYS);
    ASSERT_TRUE(Write(file, "hello world"));
    // Starts at 7 so that the 0 checked below proves the call wrote the high half of the size.
    uint32_t high = 7;
    EXPECT_EQ(CeGetFileSize(file, &high), 11u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(CeSetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
    EXPECT_EQ(Read(file, 100), "world");  // a short read at the end transfers what there is
    EXPECT_EQ(Read(file, 100), "");
    // The end is at 11, and 11 - 6 gives 5. The next seek asks for 5 - 6 = -1, which is refused.
    EXPECT_EQ(CeSetFilePointer(file, -6, nullptr, FILE_END), 5u);
    EXPECT_EQ(CeSetFilePointer(file, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(CeGetLastError(), ERROR_NEGATIVE_SEEK);
    // The value 3 is none of the three starting points, and this too leaves the position alone.
    EXPECT_EQ(CeSetFilePointer(file, 0, nullptr, 3), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(CeGetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(CeSetEndOfFile(file));  // at 5: the pointer did not move on the failed seeks
    EXPECT_EQ(CeGetFileSize(file, nullptr), 5u);
    // A seek past the end succeeds and does not change the size. The write at 8 then makes the
    // file 9 bytes long, with zeros at 5, 6 and 7.
    ASSERT_EQ(CeSetFilePointer(file, 8, nullptr, FILE_BEGIN), 8u);
    ASSERT_TRUE(Write(file, "!"));  // past the end: the gap reads as zeros
    EXPECT_TRUE(CeCloseHandle(file));
    // The length is given because a string built from the literal alone would stop at the first
    // zero byte.
    EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), std::string("hello\0\0\0!", 9));
}

TEST_F(RapiFilesTest, RightsHandlesAndSharing) {
    TempDir::WriteFile(Pc("f.pdb"), "abc");
    HANDLE reader = Open(u"\\f.pdb", OPEN_EXISTING, GENERIC_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The handle was opened for reading alone, so both writing and changing the size are refused.
    EXPECT_FALSE(Write(reader, "x"));
    EXPECT_EQ(CeGetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CeSetEndOfFile(reader));
    // Opened without sharing: a second open is refused while the first holds it.
    EXPECT_EQ(Open(u"\\F.PDB", OPEN_EXISTING, GENERIC_READ), INVALID_HANDLE_VALUE);
    // The second open used another case, so the sharing rule applies to the file found and not to
    // the spelling of its name.
    EXPECT_EQ(CeGetLastError(), ERROR_SHARING_VIOLATION);
    // Deleting counts as a use of the file as well and has to wait until the handle is closed.
    EXPECT_FALSE(CeDeleteFile(u"\\f.pdb"));
    EXPECT_EQ(CeGetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(CeCloseHandle(reader));

    // A closed handle is refused by each call that takes it, including a second close, and the
    // error is ERROR_INVALID_HANDLE.
    EXPECT_FALSE(CeCloseHandle(reader));
    EXPECT_EQ(CeGetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CeGetFileSize(reader, nullptr), INVALID_FILE_SIZE);
    // The fixture's Read gives "<failed>" for a call that fails, which keeps it apart from the
    // empty text read at the end of a file.
    EXPECT_EQ(Read(reader, 1), "<failed>");
    EXPECT_EQ(CeGetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CeSetFilePointer(12345, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_FALSE(CeGetFileTime(INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr));
    EXPECT_EQ(Open(u"\\", OPEN_EXISTING), INVALID_HANDLE_VALUE);  // the root is no file
    EXPECT_EQ(CeGetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(RapiFilesTest, NamesAreFoundWithoutRegardToCaseAndKeepTheCaseGiven) {
    ASSERT_TRUE(CeCreateDirectory(u"\\My Documents", nullptr));
    // The folder is found although its case differs, while the new file is stored with the case
    // given here. The PC path below uses the folder's first spelling.
    HANDLE file = Open(u"\\MY DOCUMENTS\\Memo.PDB", CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Write(file, "memo"));
    CeCloseHandle(file);
    EXPECT_EQ(TempDir::ReadFile(Pc("My Documents/Memo.PDB")), "memo");

    file = Open(u"/my documents/MEMO.pdb", OPEN_ALWAYS);  // "/" separates names as "\" does
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Read(file, 10), "memo");
    CeCloseHandle(file);
    // A folder name that differs in case alone is the same name, so no second folder is made
    // beside the first.
    EXPECT_FALSE(CeCreateDirectory(u"\\my documents", nullptr));
    EXPECT_EQ(CeGetLastError(), ERROR_ALREADY_EXISTS);
    // Names cross as UTF-16 and become UTF-8 names of the PC's files.
    HANDLE unicode = Open(u"\\My Documents\\\u00C4rger \U0001F600.txt", CREATE_NEW);
    ASSERT_NE(unicode, INVALID_HANDLE_VALUE);
    CeCloseHandle(unicode);
    EXPECT_TRUE(fs::exists(Pc("My Documents/\u00C4rger \U0001F600.txt")));
    // Case is ignored beyond ASCII too: the small letter finds the capital one. The emoji takes
    // two UTF-16 units and must come through as one character.
    ASSERT_TRUE(CeDeleteFile(u"\\my documents\\\u00E4RGER \U0001F600.TXT"));
    // Nothing new was made under another case.
    EXPECT_EQ(std::distance(fs::directory_iterator(device_), fs::directory_iterator()), 1);
    // The deleted file is gone, and the one entry left is Memo.PDB.
    EXPECT_EQ(std::distance(fs::directory_iterator(Pc("My Documents")), fs::directory_iterator()),
              1);
}

TEST_F(RapiFilesTest, NoPathLeavesTheDeviceFolder) {
    std::string outside = home_ / "outside";
    fs::create_directories(outside);
    TempDir::WriteFile(outside + "/secret.txt", "secret");
    // The links lie inside the device folder but lead out of it, so checking the text of a path is
    // not enough to stop them.
    fs::create_directory_symlink(outside, Pc("folderlink"));
    fs::create_symlink(outside + "/secret.txt", Pc("filelink"));
    struct Case {
        std::u16string path;
        uint32_t error;
    };
    // Two kinds of refusal appear here. A path with "..", ".", a drive letter or a character that
    // is not allowed is invalid by its text. A path through a link looks proper and is denied once
    // the link is found.
    const Case cases[] = {
        {u"..\\outside\\secret.txt", ERROR_INVALID_PARAMETER},
        {u"\\..\\outside\\secret.txt", ERROR_INVALID_PARAMETER},
        {u"\\a\\..\\..\\outside\\secret.txt", ERROR_INVALID_PARAMETER},
        {u"\\.\\secret.txt", ERROR_INVALID_PARAMETER},
        {u"C:\\outside\\secret.txt", ERROR_INVALID_PARAMETER},
        {u"\\bad|name", ERROR_INVALID_PARAMETER},
        {u"/etc/passwd", ERROR_PATH_NOT_FOUND},  // \etc\passwd of the device, which has no \etc
        {u"\\folderlink\\secret.txt", ERROR_ACCESS_DENIED},
        {u"\\FolderLink\\new.txt", ERROR_ACCESS_DENIED},
        {u"\\filelink", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FromUtf16(c.path));
        // OPEN_ALWAYS would create a missing file, so a path that got through would leave
        // something to find.
        EXPECT_EQ(Open(c.path, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
        EXPECT_EQ(CeGetLastError(), c.error);
        // The same path is tried for deleting and as the source of a copy and a move, as each of
        // these calls has to check its own arguments.
        EXPECT_FALSE(CeDeleteFile(c.path));
        EXPECT_FALSE(CeCopyFile(c.path, u"\\copy.txt", false));
        EXPECT_FALSE(CeMoveFile(c.path, u"\\moved.txt"));
    }
    TempDir::WriteFile(Pc("mine.txt"), "mine");
    // Now the source is good and the target leads outside, so the refusal can come from the target
    // alone.
    EXPECT_FALSE(CeCopyFile(u"\\mine.txt", u"\\filelink", false));
    EXPECT_FALSE(CeCopyFile(u"\\mine.txt", u"\\folderlink\\mine.txt", false));
    EXPECT_FALSE(CeMoveFile(u"\\mine.txt", u"\\..\\mine.txt"));
    EXPECT_EQ(TempDir::ReadFile(outside + "/secret.txt"), "secret");
    // One entry means that nothing was added outside. The content check before it shows that
    // nothing was written through the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(Pc("copy.txt")) || fs::exists(Pc("moved.txt")));
}

TEST_F(RapiFilesTest, MoveCopyDeleteAndCreateFolders) {
    // The parent folder is missing, and it is not created along the way.
    EXPECT_FALSE(CeCreateDirectory(u"\\a\\b", nullptr));
    EXPECT_EQ(CeGetLastError(), ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(CeCreateDirectory(u"\\a", nullptr));
    ASSERT_TRUE(CeCreateDirectory(u"\\A\\b", nullptr));
    TempDir::WriteFile(Pc("one.pdb"), "1");
    TempDir::WriteFile(Pc("two.pdb"), "22");

    // A move does not replace a file, and a target that differs in case from an existing name
    // counts as that file.
    EXPECT_FALSE(CeMoveFile(u"\\one.pdb", u"\\TWO.pdb"));
    EXPECT_EQ(CeGetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CeMoveFile(u"\\none.pdb", u"\\x.pdb"));
    EXPECT_EQ(CeGetLastError(), ERROR_FILE_NOT_FOUND);
    // The target folder is found without regard to case, and the moved file takes the new spelling
    // of its name.
    ASSERT_TRUE(CeMoveFile(u"\\one.pdb", u"\\a\\B\\One.pdb"));
    EXPECT_EQ(TempDir::ReadFile(Pc("a/b/One.pdb")), "1");
    ASSERT_TRUE(CeMoveFile(u"\\a\\b\\one.pdb", u"\\a\\b\\ONE.PDB"));  // a change of case alone
    EXPECT_TRUE(fs::exists(Pc("a/b/ONE.PDB")) && !fs::exists(Pc("a/b/One.pdb")));

    // The copy goes into the file already there, which keeps its stored name ONE.PDB. With true as
    // the last argument, an existing target is an error instead.
    ASSERT_TRUE(CeCopyFile(u"\\two.pdb", u"\\a\\b\\one.pdb", false));  // replaces
    EXPECT_EQ(TempDir::ReadFile(Pc("a/b/ONE.PDB")), "22");
    EXPECT_FALSE(CeCopyFile(u"\\two.pdb", u"\\a\\b\\one.pdb", true));
    EXPECT_EQ(CeGetLastError(), ERROR_FILE_EXISTS);
    // Source and target are one file here. Opening it as an emptied target would destroy the data,
    // so the call must fail first.
    EXPECT_FALSE(CeCopyFile(u"\\two.pdb", u"\\two.pdb", false));  // onto itself: left whole
    EXPECT_EQ(TempDir::ReadFile(Pc("two.pdb")), "22");

    // A folder is not removed by the call for files; the error is access denied and not file not
    // found.
    EXPECT_FALSE(CeDeleteFile(u"\\a"));
    EXPECT_EQ(CeGetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(CeDeleteFile(u"\\TWO.PDB"));
    EXPECT_FALSE(fs::exists(Pc("two.pdb")));
    EXPECT_FALSE(CeDeleteFile(u"\\two.pdb"));
    EXPECT_EQ(CeGetLastError(), ERROR_FILE_NOT_FOUND);
}

// Turns a FILETIME, which counts steps of 100 nanoseconds from the year 1601, into Unix seconds.
// Ten million steps make a second, and 11644473600 seconds lie between 1601 and 1970, so
// 116444736000000000 steps give 0.
int64_t Seconds(const FILETIME& t) {
    // The high half is widened to 64 bits before the shift; shifting a 32-bit value by 32 is
    // undefined.
    uint64_t ticks = (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
    return static_cast<int64_t>(ticks / 10000000) - 11644473600;  // Unix seconds
}

TEST_F(RapiFilesTest, FileTimesAreOnTheDevicesClock) {
    // The connection made by SetUp is ended first, so that the next one runs with the clock
    // written below.
    CeRapiUninit();
    Settings("[Device]\nClockOffset=-86400\n");
    Connect();
    HANDLE file = Open(u"\\new.pdb", CREATE_NEW);
    FILETIME created, accessed, written;
    ASSERT_TRUE(CeGetFileTime(file, &created, &accessed, &written));
    // The device's clock is one day, 86400 seconds, behind the PC's. The checks allow 5 seconds
    // for the time that passes between the calls.
    int64_t deviceNow = std::time(nullptr) - 86400;
    EXPECT_NEAR(static_cast<double>(Seconds(written)), static_cast<double>(deviceNow), 5);
    EXPECT_NEAR(static_cast<double>(Seconds(created)), static_cast<double>(deviceNow), 5);

    // A time set on the device reads back as set; the PC file holds it on the PC's clock.
    FILETIME set{0x12345600u, 0x01D00000u};
    // The access time is passed as null, so just the creation and write times are set.
    ASSERT_TRUE(CeSetFileTime(file, &set, nullptr, &set));
    ASSERT_TRUE(CeGetFileTime(file, nullptr, nullptr, &written));
    EXPECT_EQ(written.dwHighDateTime, set.dwHighDateTime);
    EXPECT_EQ(written.dwLowDateTime, set.dwLowDateTime);
    struct stat st {};
    ASSERT_EQ(::stat(Pc("new.pdb").c_str(), &st), 0);
    // The offset is taken off again for the PC file: a device time of T is stored as T + 86400.
    EXPECT_EQ(st.st_mtim.tv_sec, Seconds(set) + 86400);
    CeCloseHandle(file);
}

TEST_F(RapiFilesTest, StorageLimitGivesDiskFull) {
    CeRapiUninit();
    Settings("StorageLimit=10\n");
    // Written by the PC before connecting, these 3 bytes still count towards the limit of 10.
    TempDir::WriteFile(Pc("other.pdb"), "123");
    Connect();
    HANDLE file = Open(u"\\f.pdb", CREATE_ALWAYS);
    ASSERT_TRUE(Write(file, "abcdefg"));  // 3 + 7 = 10: full
    // Starts at 99 so that the 0 checked below proves the failed write reported its count.
    uint32_t done = 99;
    EXPECT_FALSE(CeWriteFile(file, "h", 1, &done, nullptr));
    EXPECT_EQ(CeGetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(done, 0u);
    CeSetFilePointer(file, 0, nullptr, FILE_BEGIN);
    EXPECT_TRUE(Write(file, "ABC"));  // overwriting takes no more room
    // Moving the position takes no room. Making the file end there would need 3 + 11 = 14 bytes,
    // so that step fails and the size stays 7.
    CeSetFilePointer(file, 11, nullptr, FILE_BEGIN);
    EXPECT_FALSE(CeSetEndOfFile(file));
    EXPECT_EQ(CeGetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(CeGetFileSize(file, nullptr), 7u);
    CeCloseHandle(file);
    // The device holds its full 10 bytes, so a copy of 3 more does not fit.
    EXPECT_FALSE(CeCopyFile(u"\\other.pdb", u"\\copy.pdb", false));
    EXPECT_EQ(CeGetLastError(), ERROR_DISK_FULL);
}

}  // namespace
}  // namespace brisvel::rapi::test
