// cFileIO over real files in a temporary folder: names, modes, the cut at close, clamped reads,
// the UTF-16 mark, lines, temporary files, the shared and exclusive opens, the checked view, the
// trash and the dates.
#include "files/cFileIO.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "brisvel/Error.h"
#include "platform/paths/Paths.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Copies the characters as raw bytes with no change of encoding; "\xE9" stays the single byte
// 0xE9.
std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}
std::string Text(const std::vector<uint8_t>& b) {
    return {b.begin(), b.end()};
}

class FileIOTest : public ::testing::Test {
  protected:
    TempDir dir;
    // Declared between dir and file on purpose: the variable needs the folder, and the cFileIO
    // built after it must already see this home. Destruction runs the other way round.
    test::ScopedEnv home{"BRISVEL_HOME", dir / "home"};
    cFileIO file;

    // Writes the file and returns its full path, so that the call can stand inside OpenFile. An
    // existing file gets the new content.
    std::string Make(const std::string& name, const std::string& bytes) {
        TempDir::WriteFile(dir / name, bytes);
        return dir / name;
    }
    // Returns the recorded error text, or an empty string when none is recorded. Asking doesn't
    // clear the record.
    std::string RecordedError() const {
        std::string msg;
        int32_t no = 0;
        file.ReadErrorHandler(msg, no);
        return msg;
    }
};

TEST_F(FileIOTest, NewObjectIsClosedInTheBrisvelHome) {
    EXPECT_FALSE(file.IsOpen());
    // A closed object answers with -1 and with end of file, so a loop that reads until the end
    // stops at once.
    EXPECT_EQ(file.FileSize(), -1);
    EXPECT_TRUE(file.IsEOF());
    EXPECT_EQ(file.FilePath(), platform::BrisvelHome() + "/");
    file.FullFileName("x.pdb");
    EXPECT_EQ(file.FullFileName(), dir / "home/x.pdb");
    // Both variables start with other values to show that they are reset when there is no error.
    std::string msg = "old";
    int32_t no = 7;
    EXPECT_FALSE(file.ReadErrorHandler(msg, no));
    EXPECT_EQ(msg, "");
    EXPECT_EQ(no, 0);
}

TEST_F(FileIOTest, NamesSplitAtEitherSeparator) {
    struct Case {
        const char* full;
        const char* path;
        const char* name;
        const char* noExt;
        const char* ext;
    };
    // Whichever separator comes last ends the folder, and the last dot starts the extension, so
    // "arch.tar.gz" gives "arch.tar" and "gz". A path that ends in a separator has an empty name.
    const Case cases[] = {
        {"C:\\data\\x.pdb", "C:\\data\\", "x.pdb", "x", "pdb"},
        {"a/b\\c", "a/b\\", "c", "c", ""},
        {"a\\b/c", "a\\b/", "c", "c", ""},
        {"/var/db/arch.tar.gz", "/var/db/", "arch.tar.gz", "arch.tar", "gz"},
        {"/var/db/", "/var/db/", "", "", ""},
    };
    for (const Case& c : cases) {
        file.FullFileName(c.full);
        EXPECT_EQ(file.FilePath(), c.path) << c.full;
        EXPECT_EQ(file.FileName(), c.name) << c.full;
        EXPECT_EQ(file.FileNameNoExt(), c.noExt) << c.full;
        EXPECT_EQ(file.FileExt(), c.ext) << c.full;
        // The parts must join to the same text again, with each separator kept as it was given.
        EXPECT_EQ(file.FullFileName(), c.full) << c.full;
    }
    file.FullFileName("C:\\data\\x.pdb");
    file.FullFileName("y.pdb");  // a bare name keeps the folder
    EXPECT_EQ(file.FullFileName(), "C:\\data\\y.pdb");

    file.FilePath("C:\\data\\");
    EXPECT_EQ(file.FilePath(), "C:\\data\\");
    // A separator is added when the folder lacks one, and not doubled when it has one, as the case
    // before shows. An empty folder leaves the bare name.
    file.FilePath("/srv/data");
    EXPECT_EQ(file.FullFileName(), "/srv/data/y.pdb");
    file.FilePath("");
    EXPECT_EQ(file.FullFileName(), "y.pdb");
}

TEST_F(FileIOTest, BackslashFoldersReachTheSameFile) {
    Make("sub/f.txt", "abc");
    // The backslashes are turned into folder separators for the open; otherwise they would be part
    // of one odd file name.
    ASSERT_TRUE(file.OpenFile(dir.Path() + "\\sub\\f.txt", "R"));
    EXPECT_EQ(file.FileSize(), 3);
}

TEST_F(FileIOTest, ModesAreCaseSensitive) {
    struct Case {
        const char* mode;
        bool createsMissing;
        bool writes;
    };
    // A mode that isn't one of the writing ones in capitals opens an existing file for reading and
    // creates nothing, so "w" behaves like "R".
    const Case cases[] = {{"", true, true},    {"RW", true, true},  {"WR", true, true},
                          {"W", true, true},   {"R", false, false}, {"rw", false, false},
                          {"w", false, false}, {"X", false, false}};
    for (const Case& c : cases) {
        std::string missing = dir / ("missing" + std::string(c.mode));
        EXPECT_EQ(file.OpenFile(missing, c.mode), c.createsMissing) << c.mode;
        EXPECT_EQ(fs::exists(missing), c.createsMissing) << c.mode;
        // Also runs after an open that failed, where closing must do no harm.
        file.CloseFile();

        std::string existing = Make("existing", "0123456789");
        ASSERT_TRUE(file.OpenFile(existing, c.mode)) << c.mode;
        file.WriteByteArray(Bytes("ab"), 0);
        EXPECT_EQ(RecordedError().empty(), c.writes) << c.mode;
        // The write left the cursor at 2, and closing a writable file cuts it there. Moving to 10
        // keeps the rest.
        file.SetCursorPos(10);
        file.CloseFile();
        EXPECT_EQ(TempDir::ReadFile(existing), c.writes ? "ab23456789" : "0123456789") << c.mode;
    }
}

TEST_F(FileIOTest, WritableFilesAreCutAtTheCursorOnClose) {
    std::string path = Make("f", std::string(100, 'z'));
    ASSERT_TRUE(file.OpenFile(path, "W"));
    // Writing moves the cursor to 10, so the close drops the other 90 bytes.
    file.WriteByteArray(Bytes("0123456789"), 0);
    file.CloseFile();
    EXPECT_EQ(TempDir::ReadFile(path), "0123456789");

    // Opening for writing and closing at once empties the file, because the cursor is still at 0.
    // Callers that want to keep the content must move the cursor first.
    ASSERT_TRUE(file.OpenFile(path, "RW"));
    file.CloseFile();
    EXPECT_EQ(TempDir::ReadFile(path), "");

    Make("f", "keep");
    ASSERT_TRUE(file.OpenFile(path, "R"));
    file.CloseFile();
    EXPECT_EQ(TempDir::ReadFile(path), "keep");

    {
        cFileIO scoped;
        ASSERT_TRUE(scoped.OpenFile(path, "RW"));
        scoped.SetCursorPos(2);
    }  // closed on destruction, cut at the cursor
    EXPECT_EQ(TempDir::ReadFile(path), "ke");
}

TEST_F(FileIOTest, ReadsAreClampedToTheFile) {
    std::string data;
    for (int i = 0; i < 50; ++i) data.push_back(static_cast<char>('A' + i % 26));
    ASSERT_TRUE(file.OpenFile(Make("f", data), "R"));

    std::vector<uint8_t> bytes = Bytes("untouched");
    // A start exactly at the end leaves the caller's bytes alone and records no error, whereas a
    // start beyond the end, in the last case, empties them.
    file.ReadByteArray(bytes, 50, 4);
    EXPECT_EQ(Text(bytes), "untouched");
    EXPECT_EQ(RecordedError(), "");

    // 100 bytes from position 10 are cut to the 40 that exist, and the cursor stops at the end.
    file.ReadByteArray(bytes, 10, 100);
    EXPECT_EQ(Text(bytes), data.substr(10));
    EXPECT_EQ(file.CurrentPos(), 50);
    EXPECT_TRUE(file.IsEOF());

    file.ReadByteArray(bytes, -7, 3);  // other negatives are 0
    EXPECT_EQ(Text(bytes), "ABC");
    file.ReadByteArray(bytes, -1, 2);  // -1 is the cursor
    EXPECT_EQ(Text(bytes), "DE");
    file.ReadByteArray(bytes, 0, 0);  // 0 bytes: the whole file
    EXPECT_EQ(Text(bytes), data);
    file.ReadByteArray(bytes, 60, 5);  // beyond the end: nothing
    EXPECT_TRUE(bytes.empty());
}

TEST_F(FileIOTest, Utf16MarkIsSkippedAndCharactersNarrowed) {
    // The length is given because the text contains zero bytes, at which a plain literal would
    // end. The "A" stands in a piece of its own so that it isn't read as a hex digit of the mark.
    ASSERT_TRUE(file.OpenFile(Make("u", std::string("\xFF\xFE"
                                                    "A\0B\0\xAC\x20",
                                                    8)),
                              "R"));
    std::vector<uint8_t> bytes;
    file.ReadByteArray(bytes, 0, 4);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x41, 0x42}));
    // The two bytes of the mark are skipped in addition to the four asked for, so the cursor is at
    // 6 and the vector holds two narrowed characters.
    EXPECT_EQ(file.CurrentPos(), 6);
    file.ReadByteArray(bytes, -1, 2);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x80}));  // the euro sign in the ANSI code page
    std::string text;
    // Reading the whole file as text goes through the same narrowing and then gives UTF-8, so the
    // euro sign comes back whole.
    file.ReadData(text, 0, 0);
    EXPECT_EQ(text, "AB\u20AC");
}

TEST_F(FileIOTest, InputLineSplitsAtTheFirstKindOfTerminator) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::string longLine(150, 'q');
    // A line longer than one chunk is put together from several. In the case with 99 letters the
    // CR is the last character of its chunk, so it ends the line alone and the LF left over makes
    // an empty one.
    const Case cases[] = {
        {"ab\r\ncd", {"ab", "cd"}},
        {"ab\ncd", {"ab", "cd"}},
        {"ab\rcd\r", {"ab", "cd"}},
        {"a\nb\r\n", {"ab"}},  // CR LF is looked for first in the whole chunk
        {longLine + "\r\nz", {longLine, "z"}},
        {std::string(99, 'p') + "\r\nz",
         {std::string(99, 'p'), "", "z"}},  // CR LF split across chunks
        {"\xE9t\xE9\n", {"\u00E9t\u00E9"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(file.OpenFile(Make("lines", c.bytes), "R"));
        std::vector<std::string> lines;
        std::string line;
        while (!file.IsEOF()) {
            file.InputLine(line);
            lines.push_back(line);
        }
        // Reading on after the end gives an empty line, so the caller has to check IsEOF to tell
        // it from a blank line.
        file.InputLine(line);
        EXPECT_EQ(line, "");
        EXPECT_EQ(lines, c.lines) << c.bytes;
        file.CloseFile();
    }
}

TEST_F(FileIOTest, PrintLineWritesTextAndCrLfAtTheCursor) {
    std::string path = Make("p", "0123456789");
    ASSERT_TRUE(file.OpenFile(path, "RW"));
    file.SetCursorPos(5);
    file.PrintLine("x");
    // "x" with CR and LF takes three bytes, which overwrite "567"; nothing is inserted.
    EXPECT_EQ(file.CurrentPos(), 8);
    // Without this move the close would cut off the "89".
    file.SetCursorPos(10);
    file.CloseFile();
    EXPECT_EQ(TempDir::ReadFile(path), "01234x\r\n89");
}

TEST_F(FileIOTest, WriteDataOptions) {
    struct Case {
        const char* text;
        const char* option;
        std::string bytes;
    };
    // Without an option the text is stored in the ANSI code page, with "?" for what it lacks. "A"
    // turns þ into CR LF, and "X" reads the text as pairs of hex digits in either case.
    const Case cases[] = {
        {"caf\u00E9 \u20AC \u65E5", "", "caf\xE9 \x80 ?"},
        {"a\u00FEb", "A", "a\r\nb"},
        {"a\u00FEb", "",
         "a\xFE"
         "b"},
        {"4142ff0A", "X", "AB\xFF\n"},
        {"414", "X", "A\x04"},  // odd length: 1.5 bytes round to 2, a lone digit its own value
    };
    for (const Case& c : cases) {
        std::string path = Make("w", "");
        ASSERT_TRUE(file.OpenFile(path, "W"));
        file.WriteData(c.text, 0, c.option);
        file.CloseFile();
        EXPECT_EQ(TempDir::ReadFile(path), c.bytes) << c.text << " " << c.option;
    }
    ASSERT_TRUE(file.OpenFile(dir / "w", "W"));
    // "G" is no hex digit. The failure is put on record, not thrown, so a caller must ask for it.
    file.WriteData("4G", 0, "X");
    EXPECT_EQ(RecordedError(), "modMain.WriteData():Type mismatch");
}

TEST_F(FileIOTest, FailuresAreRecordedWithTheirPrefixes) {
    ASSERT_TRUE(file.OpenFile(Make("r", "abc"), "R"));
    // The file is open for reading, so the write fails and leaves a record.
    file.WriteByteArray(Bytes("x"), 0);
    std::string msg;
    int32_t no = 0;
    EXPECT_TRUE(file.ReadErrorHandler(msg, no));
    // Searching backwards from position 0 finds the prefix at the very start or not at all.
    EXPECT_EQ(msg.rfind("modMain.WriteData():", 0), 0u) << msg;
    EXPECT_NE(no, 0);
    EXPECT_TRUE(file.ReadErrorHandler(msg, no));  // the record stays
    file.PrintLine("y");
    // A failed PrintLine carries the prefix of WriteData too, so the text doesn't tell which of
    // the two was called.
    EXPECT_EQ(RecordedError().rfind("modMain.WriteData():", 0), 0u);

    std::vector<uint8_t> bytes;
    file.ReadByteArray(bytes, 0, 3);  // clears the record
    EXPECT_FALSE(file.ReadErrorHandler(msg, no));
    file.CloseFile();
    // A failed open leaves this record empty. Its reason is found through LastErrno and
    // LastFailure.
    EXPECT_FALSE(file.OpenFile(dir / "none", "R"));
    EXPECT_FALSE(file.ReadErrorHandler(msg, no));
}

TEST_F(FileIOTest, TempFilesAreMadeInTempFromThePrefix) {
    test::ScopedEnv temp("TEMP", dir / "tmp");
    fs::create_directory(dir / "tmp");
    // An empty prefix becomes "bvl", and a longer one is cut to its first three characters.
    for (const auto& [prefix, start] : {std::pair{"", "bvl"}, {"PDBfile", "PDB"}}) {
        file.SetTempFileInfo(prefix);
        std::string name = file.FileName();
        EXPECT_EQ(file.FilePath(), dir / "tmp/");
        EXPECT_EQ(name.rfind(start, 0), 0u) << name;
        // Three characters of prefix, four of ".TMP" and at least one digit between them. The
        // check also keeps the lengths computed below from going negative.
        ASSERT_GT(name.size(), 7u);
        EXPECT_EQ(name.substr(name.size() - 4), ".TMP");
        EXPECT_EQ(name.substr(3, name.size() - 7).find_first_not_of("0123456789ABCDEF"),
                  std::string::npos)
            << name;
        EXPECT_EQ(file.TempFileName(), dir / ("tmp/" + name));
        EXPECT_TRUE(fs::is_regular_file(file.TempFileName()));
    }
    std::string previous = file.TempFileName();
    // The name is made in TEMP, and then a file of that same name is opened in the folder given
    // here. Two files exist afterwards.
    ASSERT_TRUE(file.OpenTempFile("", dir.Path()));
    EXPECT_NE(file.TempFileName(), previous);
    EXPECT_EQ(file.FullFileName(), dir / fs::path(file.TempFileName()).filename().string());
    EXPECT_TRUE(fs::is_regular_file(file.TempFileName()));  // the empty file stays in TEMP
}

TEST_F(FileIOTest, ReadersShareAndAWriterHoldsTheFileAlone) {
    std::string path = Make("x", "data");
    cFileIO reader, writer;
    // A short wait keeps the refused open below from slowing the test.
    writer.LockWait(std::chrono::milliseconds(50));
    ASSERT_TRUE(file.OpenFile(path, "R"));
    EXPECT_TRUE(reader.OpenFile(path, "R")) << reader.LastFailure();
    pid_t child = fork();
    if (child == 0) {
        cFileIO inChild;
        // The child reports through its exit status and leaves with _exit, so that it neither runs
        // the rest of the tests nor destroys the objects copied from the parent.
        _exit(inChild.OpenFile(path, "R") ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another reader was refused";

    // A writer waits its bounded time for the readers, then fails as "held", not as "missing".
    EXPECT_FALSE(writer.OpenFile(path, "RW"));
    // The error number tells a lock held by others from a missing file, which a caller might
    // otherwise answer by creating one.
    EXPECT_EQ(writer.LastErrno(), EWOULDBLOCK);
    EXPECT_FALSE(writer.LastOpenFoundNoFile());
    EXPECT_NE(writer.LastFailure().find(path), std::string::npos) << writer.LastFailure();
    // Nor is the file deleted, renamed, moved or recycled from under its holders.
    writer.DeleteFile();
    // Renaming and moving return false, while deleting and recycling return nothing; for those,
    // the file still being there is the proof.
    EXPECT_FALSE(writer.RenameFile("y"));
    EXPECT_FALSE(writer.MoveFile(dir / "elsewhere"));
    writer.Recycle(0, false);
    EXPECT_TRUE(fs::exists(path));

    // A reader held off by a writer gets the file once the writer closes within the wait.
    file.CloseFile();
    reader.CloseFile();
    ASSERT_TRUE(writer.OpenFile(path, "RW"));
    // Shortened for the refusal below; the later open needs a longer wait, which is set again
    // first.
    reader.LockWait(std::chrono::milliseconds(50));
    EXPECT_FALSE(reader.OpenFile(path, "R"));
    EXPECT_EQ(reader.LastErrno(), EWOULDBLOCK);
    std::thread release([&] {
        usleep(100 * 1000);
        // The close cuts at the cursor, so it is moved behind the four bytes of "data".
        writer.SetCursorPos(4);
        writer.CloseFile();
    });
    // Far longer than the 100 ms after which the writer closes, so the open succeeds by waiting
    // and not by luck.
    reader.LockWait(std::chrono::milliseconds(5000));
    EXPECT_TRUE(reader.OpenFile(path, "R")) << reader.LastFailure();
    release.join();
    // A success clears the EWOULDBLOCK left by the refused attempt.
    EXPECT_EQ(reader.LastErrno(), 0);
}

// What a failed open was: only a file that is not there counts as missing.
TEST_F(FileIOTest, AFailedOpenTellsMissingFromUnreadable) {
    fs::create_directory(dir / "folder");
    Make("locked", "x");
    fs::permissions(dir / "locked", fs::perms::none);
    struct Case {
        std::string path, mode;
        int err;
    };
    // A missing folder on the way counts as missing too, even with "RW": the open creates files,
    // not folders. A folder in the file's place gives EISDIR in both modes.
    const Case cases[] = {
        {dir / "none", "R", ENOENT},
        {dir / "no/folder/x", "RW", ENOENT},
        {dir / "folder", "R", EISDIR},
        {dir / "folder", "RW", EISDIR},
        {dir / "locked", "R", getuid() == 0 ? 0 : EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.mode);
        if (c.err == 0) continue;  // a superuser reads a file without permissions
        EXPECT_FALSE(file.OpenFile(c.path, c.mode));
        EXPECT_EQ(file.LastErrno(), c.err);
        EXPECT_EQ(file.LastOpenFoundNoFile(), c.err == ENOENT);
        EXPECT_NE(file.LastFailure().find(c.path), std::string::npos) << file.LastFailure();
        EXPECT_EQ(RecordedError(), "");  // the recorded error stays as the interface has it
    }
    ASSERT_TRUE(file.OpenFile(Make("ok", "abc"), "R"));
    EXPECT_EQ(file.LastErrno(), 0);
    EXPECT_EQ(file.LastFailure(), "");
}

TEST_F(FileIOTest, ReplaceContentSetsBothTimesAndRefusesReadOnlyFiles) {
    const std::string path = Make("db.pdb", "old");
    const Date created = Date::FromParts(2001, 2, 3, 4, 5, 6);
    const Date modified = Date::FromParts(2020, 6, 7, 8, 9, 10);
    file.FullFileName(path);
    // Takes both dates along with the bytes, since a replaced file would otherwise carry the time
    // of the write.
    file.ReplaceContent(Bytes("new content"), created, modified);
    EXPECT_EQ(TempDir::ReadFile(path), "new content");
    ASSERT_TRUE(file.OpenFile(path, "R"));
    EXPECT_EQ(file.ModifyDateTime().Value(), modified.Value());
    char probe[4];
    if (getxattr(path.c_str(), "user.brisvel.created", probe, sizeof probe) >= 0) {
        EXPECT_EQ(file.CreateDateTime().Value(), created.Value());
    }
    // An open file is not replaced under its own reader.
    EXPECT_THROW(file.ReplaceContent(Bytes("x"), created, modified), Error);
    file.CloseFile();

    // The folder stays writable, so a rename would still succeed; the refusal has to come from a
    // look at the file's own permissions.
    fs::permissions(path, fs::perms::owner_read);
    try {
        file.ReplaceContent(Bytes("lost"), created, modified);
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const Error& e) {
        EXPECT_NE(e.Description().find(path), std::string::npos) << e.Description();
        // The same text is thrown and kept in the object, for callers that ask later.
        EXPECT_EQ(file.LastFailure(), e.Description());
    }
    EXPECT_EQ(TempDir::ReadFile(path), "new content");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "a temporary file was left";
}

TEST_F(FileIOTest, RecycleMovesIntoTheTrashOfXdgDataHome) {
    test::ScopedEnv data("XDG_DATA_HOME", dir / "data");
    for (const char* expected : {"doc.txt", "doc.2.txt"}) {
        // The second round makes a file of the same name again, so the trash must number it
        // "doc.2.txt" and not replace the first.
        file.FullFileName(Make("in/doc.txt", expected));
        ASSERT_TRUE(file.OpenFile());
        file.Recycle(1, false);  // open: nothing happens
        // Closing at cursor 0 empties the file, which is why the trashed copy is empty below.
        file.CloseFile();
        EXPECT_TRUE(fs::exists(dir / "in/doc.txt"));
        file.Recycle(1, false);
        EXPECT_FALSE(fs::exists(dir / "in/doc.txt"));
        std::string trashed = dir / ("data/Trash/files/" + std::string(expected));
        EXPECT_EQ(TempDir::ReadFile(trashed), "") << "cut at close above";
        std::string info =
            TempDir::ReadFile(dir / ("data/Trash/info/" + std::string(expected) + ".trashinfo"));
        // The info file names the full original path, which is needed to put the file back. The
        // date changes from run to run, so the comparison ends before it.
        EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + dir.Path() + "/in/doc.txt\nDeletionDate=", 0),
                  0u)
            << info;
    }
    file.FullFileName(Make("in/gone.txt", "x"));
    // With 0 the file is deleted outright and leaves nothing in the trash; with 1, as above, it is
    // moved there.
    file.Recycle(0, false);
    EXPECT_FALSE(fs::exists(dir / "in/gone.txt"));
    EXPECT_FALSE(fs::exists(dir / "data/Trash/files/gone.txt"));
}

TEST_F(FileIOTest, DatesRoundTripAsLocalWholeSeconds) {
    std::string path = Make("d", "x");
    const Date created = Date::FromParts(2001, 2, 3, 4, 5, 6);
    const Date modified = Date::FromParts(2011, 12, 13, 14, 15, 16);
    ASSERT_TRUE(file.OpenFile(path, "RW"));
    // Keeps the single byte when the close cuts the file.
    file.SetCursorPos(1);
    file.CreateDateTime(created);
    // Set before the close, whose cut would give the file a new modification time. The date must
    // still be the one in force afterwards.
    file.ModifyDateTime(modified);
    file.CloseFile();

    cFileIO reader;
    ASSERT_TRUE(reader.OpenFile(path, "R"));
    EXPECT_EQ(reader.ModifyDateTime(), modified);
    // Creation times are kept in an extended attribute, which not every file system has. Without
    // it the check is skipped with a note and doesn't fail.
    if (getxattr(path.c_str(), "user.brisvel.created", nullptr, 0) > 0)
        EXPECT_EQ(reader.CreateDateTime(), created);
    else
        GTEST_LOG_(INFO) << "no user extended attributes here: creation time not kept";

    // A closed object stores a date and touches no file.
    reader.CloseFile();
    reader.ModifyDateTime(created);
    EXPECT_EQ(reader.ModifyDateTime(), created);
    // Opening the file again shows that its own time wasn't touched by the closed object.
    ASSERT_TRUE(file.OpenFile(path, "R"));
    EXPECT_EQ(file.ModifyDateTime(), modified);
}

TEST_F(FileIOTest, MoveCopyAndRename) {
    file.FullFileName(Make("a.pdb", "data"));
    // The missing folders of the target are created on the way, and the source stays.
    EXPECT_TRUE(file.CopyFile(dir / "copies/deep"));
    EXPECT_EQ(TempDir::ReadFile(dir / "copies/deep/a.pdb"), "data");

    ASSERT_TRUE(file.OpenFile());
    EXPECT_FALSE(file.MoveFile(dir / "moved"));  // held open
    // Moves the cursor behind "data" so that closing doesn't cut it.
    file.SetCursorPos(4);
    file.CloseFile();
    EXPECT_TRUE(file.MoveFile(dir / "moved/here"));
    // The object follows the file: later calls work on the new place without a new name being set.
    EXPECT_EQ(file.FullFileName(), dir / "moved/here/a.pdb");
    EXPECT_FALSE(fs::exists(dir / "a.pdb"));

    Make("moved/here/taken.pdb", "other");
    EXPECT_FALSE(file.RenameFile("taken.pdb"));  // never replaces a file
    // A new name with a folder in it is refused, so a rename can't work as a move.
    EXPECT_FALSE(file.RenameFile("../up.pdb"));
    EXPECT_EQ(file.FileName(), "a.pdb");
    // Setting the extension renames the file on disk, not just the name held in the object.
    file.FileExt("bak");
    EXPECT_EQ(file.FileName(), "a.bak");
    EXPECT_EQ(TempDir::ReadFile(dir / "moved/here/a.bak"), "data");
    EXPECT_EQ(TempDir::ReadFile(dir / "moved/here/taken.pdb"), "other");
}

TEST_F(FileIOTest, ValidateCreatesFoldersAndFilesButFilesNeverFolders) {
    file.ValidateDirectory(dir.Path() + "\\v1\\v2/v3");
    EXPECT_TRUE(fs::is_directory(dir / "v1/v2/v3"));
    file.FullFileName(dir / "w1/w2/f.ini");
    // An empty argument means the folder of the current file name, here w1/w2.
    file.ValidateDirectory("");
    EXPECT_TRUE(fs::is_directory(dir / "w1/w2"));

    file.ValidateFile(dir / "w1/w2/f.ini");
    EXPECT_TRUE(fs::is_regular_file(dir / "w1/w2/f.ini"));
    Make("w1/w2/f.ini", "kept");
    // An existing file is left as it is and not emptied.
    file.ValidateFile(dir / "w1/w2/f.ini");
    EXPECT_EQ(TempDir::ReadFile(dir / "w1/w2/f.ini"), "kept");
    // Nothing is created without the folder, yet the object takes the name, so a later open may
    // fail with it.
    file.ValidateFile(dir / "nofolder/f.ini");
    EXPECT_FALSE(fs::exists(dir / "nofolder"));
    EXPECT_EQ(file.FullFileName(), dir / "nofolder/f.ini");
}

TEST_F(FileIOTest, FilesOf2GiBAreNeverOpenedForWriting) {
    std::string path = dir / "big";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    std::error_code ec;
    // The size is 2147483664, just above what a signed 32-bit number holds. The file is only
    // stretched, so it takes hardly any disk space where sparse files exist.
    fs::resize_file(path, (uint64_t{1} << 31) + 16, ec);
    if (ec) GTEST_SKIP() << "no sparse file here";
    EXPECT_FALSE(file.OpenFile(path, "RW"));
    EXPECT_TRUE(file.OpenFile(path, "R"));
    file.CloseFile();
    // The refused open mustn't have cut the file, and closing after a read doesn't either.
    EXPECT_EQ(fs::file_size(path), (uint64_t{1} << 31) + 16);
}

}  // namespace
}  // namespace brisvel
