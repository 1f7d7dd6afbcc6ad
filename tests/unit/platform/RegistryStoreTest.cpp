// The registry store: values of every type in the REGEDIT4 file, case rules, status codes, damaged
// files, and two processes changing one key at once.
#include "platform/registry/RegistryStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "common/Text.h"
#include "platform/registry/RegFile.h"
#include "support/TempDir.h"

namespace brisvel::platform {
namespace {

// Tests the store that keeps registry keys and values in one REGEDIT4 text file per root, with a
// lock file beside it. The fixture puts a store in a temporary home, so a test starts with no
// registry files. Tests go both ways: they change keys through the store and look at the raw file,
// or write the file by hand and query it through the store. The later ones cover what happens
// around the file: damage, missing permissions, competing writers, very deep keys and leftover
// temporary files.
class RegistryStoreTest : public ::testing::Test {
  protected:
    test::TempDir home_;
    test::ScopedEnv env_{"BRISVEL_HOME", home_.Path()};
    // Declared last on purpose: the default folder lies below BRISVEL_HOME, so env_ must have set
    // the variable before Default() runs, and home_ must exist before env_.
    RegistryStore store_ = RegistryStore::Default();

    // Reads the bytes on disk without the store's parser, so a test can tell what was really
    // written.
    std::string FileOf(HKEY root) { return test::TempDir::ReadFile(store_.FilePath(root)); }
};

TEST_F(RegistryStoreTest, DefaultStoreLivesInTheHome) {
    EXPECT_EQ(store_.Folder(), home_.Path() + "/registry");
    EXPECT_EQ(store_.FilePath(HKEY_LOCAL_MACHINE),
              home_.Path() + "/registry/HKEY_LOCAL_MACHINE.reg");
    // A number that is no root has no file, which shows as an empty path.
    EXPECT_EQ(store_.FilePath(12345), "");
}

// Nine values cover the forms of data in the file. The text is checked first, then parsed on its
// own and compared with what the store returns.
TEST_F(RegistryStoreTest, ValuesOfEveryTypeAreWrittenAsRegedit4AndReadBack) {
    const std::string key = "Software\\Brisvel";
    std::vector<uint8_t> blob(40);
    // The bytes run 0, 7, 14 and so on and wrap past 255: the last is 39 * 7 = 273, stored as 17.
    // As hex, 40 bytes need about 120 characters, which forces the value onto continued lines.
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(store_.SetText(HKEY_LOCAL_MACHINE, key, "", "default"), ERROR_SUCCESS);
    // Quotes and backslashes must be escaped in the file, while the UTF-8 letters go in as they
    // are.
    ASSERT_EQ(
        store_.SetText(HKEY_LOCAL_MACHINE, key, "Path", "\"C:\\Tools\\Brisvel.exe\" -Appid Grüße"),
        0);
    ASSERT_EQ(store_.SetDword(HKEY_LOCAL_MACHINE, key, "GuestOnly", 42), 0);
    ASSERT_EQ(store_.SetValue(HKEY_LOCAL_MACHINE, key, "Blob", REG_BINARY, blob), 0);
    ASSERT_EQ(store_.SetValue(HKEY_LOCAL_MACHINE, key, "List", REG_MULTI_SZ,
                              RegMultiTextData({"a", "b"})),
              0);
    // A line break can't stand inside a quoted value of a line-based file, so this text is written
    // as hex(1) with its 0 byte.
    ASSERT_EQ(store_.SetValue(HKEY_LOCAL_MACHINE, key, "Lines", REG_SZ, RegTextData("one\ntwo")),
              0);
    // Two bytes are too few for the dword: form, so the data is kept unchanged as hex(4).
    ASSERT_EQ(
        store_.SetValue(HKEY_LOCAL_MACHINE, key, "Short", REG_DWORD, std::vector<uint8_t>{1, 2}),
        0);
    ASSERT_EQ(store_.SetValue(HKEY_LOCAL_MACHINE, key, "Expand", REG_EXPAND_SZ, RegTextData("%T%")),
              0);
    ASSERT_EQ(store_.SetValue(HKEY_LOCAL_MACHINE, key, "Name \"q\" \\", REG_BINARY, {}), 0);

    std::string file = FileOf(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(file.rfind("REGEDIT4\n", 0), 0u) << file;
    // The leading line break in these pieces ties them to the start of a line. For example, 42
    // must appear as dword:0000002a, and the list a, b as 61,00,62,00,00, where the last 00 ends
    // the list.
    for (const char* line : {
             "\n; Registry store of Brisvel, root HKEY_LOCAL_MACHINE. Text is UTF-8.\n\n"
             "[HKEY_LOCAL_MACHINE\\Software\\Brisvel]\n",  // a key of subkeys only: no line
             "\n@=\"default\"\n",
             "\n\"Path\"=\"\\\"C:\\\\Tools\\\\Brisvel.exe\\\" -Appid Grüße\"\n",
             "\n\"GuestOnly\"=dword:0000002a\n",
             "\n\"Blob\"=hex:00,07,0e,15,",
             ",\\\n  ",
             "\n\"List\"=hex(7):61,00,62,00,00\n",
             "\n\"Lines\"=hex(1):6f,6e,65,0a,74,77,6f,00\n",
             "\n\"Short\"=hex(4):01,02\n",
             "\n\"Expand\"=hex(2):25,54,25,00\n",
             "\n\"Name \\\"q\\\" \\\\\"=hex:\n",
         })
        EXPECT_NE(file.find(line), std::string::npos) << line << "\nin\n" << file;
    // The length is counted in bytes, so ü and ß count as two.
    for (const std::string& l : Split(file, "\n")) EXPECT_LE(l.size(), 80u) << l;

    // The file alone gives every value back, in the order they were set.
    regfile::KeyNode parsed;
    std::string error;
    ASSERT_TRUE(regfile::Parse(file, "HKEY_LOCAL_MACHINE", parsed, error)) << error;
    std::vector<RegValue> values;
    ASSERT_EQ(store_.Values(HKEY_LOCAL_MACHINE, key, values), 0);
    ASSERT_EQ(values.size(), 9u);
    // Comparing the whole vectors checks names, types, data and order together; the lookups use
    // other letter case than the file.
    EXPECT_EQ(parsed.FindChild("software")->FindChild("BRISVEL")->values, values);
    // Index 3 follows from the order of setting: the default value, Path, GuestOnly, Blob.
    EXPECT_EQ(values[3], (RegValue{"Blob", REG_BINARY, blob}));
    EXPECT_EQ(RegDataMultiText(values[4].Data), (std::vector<std::string>{"a", "b"}));
    // Formatting the parsed tree must give the same bytes, so reading and rewriting a file without
    // a change leaves it as it was.
    EXPECT_EQ(regfile::Format(parsed, "HKEY_LOCAL_MACHINE"), file);
}

// The reader takes more than the writer produces: a byte order mark, a comment before the header,
// CRLF line ends, a root in lower case, spaces around the equals sign and a short dword in
// capitals.
TEST_F(RegistryStoreTest, HandWrittenFileIsRead) {
    test::TempDir::WriteFile(store_.FilePath(HKEY_CURRENT_USER),
                             "\xEF\xBB\xBF; made by hand\r\nREGEDIT4\r\n\r\n"
                             "[hkey_current_user\\Software\\A\\B]\r\n"
                             "  \"Bytes\" = hex:01,02,\\\r\n    03\r\n"
                             "@=\"x\"\r\n\"N\"=DWORD:FF\r\n");
    RegValue v;
    ASSERT_EQ(store_.QueryValue(HKEY_CURRENT_USER, "software\\a\\b", "bytes", v), ERROR_SUCCESS);
    // The continued line joins to 01,02,03, and the name comes back as the file spells it, not as
    // the query did.
    EXPECT_EQ(v, (RegValue{"Bytes", REG_BINARY, {1, 2, 3}}));
    ASSERT_EQ(store_.QueryValue(HKEY_CURRENT_USER, "Software\\A\\B", "n", v), 0);
    EXPECT_EQ(v.Type, uint32_t{REG_DWORD});
    EXPECT_EQ(v.Data, RegDwordData(255));
    // The empty name stands for the key's default value, written as @ in the file.
    ASSERT_EQ(store_.QueryValue(HKEY_CURRENT_USER, "Software\\A\\B", "", v), 0);
    EXPECT_EQ(RegDataText(v.Data), "x");
    // The file has no section for Software\A; it exists because a key below it does.
    EXPECT_EQ(store_.OpenKey(HKEY_CURRENT_USER, "Software\\A"), ERROR_SUCCESS);
}

TEST_F(RegistryStoreTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
    ASSERT_EQ(store_.CreateKey(HKEY_CURRENT_USER, "Software\\MyApp\\gamma"), 0);
    ASSERT_EQ(store_.CreateKey(HKEY_CURRENT_USER, "SOFTWARE\\myapp\\Alpha"), 0);
    ASSERT_EQ(store_.CreateKey(HKEY_CURRENT_USER, "software\\MYAPP\\beta"), 0);
    // Starts as true, so that the false below must come from the call.
    bool created = true;
    ASSERT_EQ(store_.CreateKey(HKEY_CURRENT_USER, "software\\myapp\\ALPHA", &created), 0);
    EXPECT_FALSE(created);
    ASSERT_EQ(store_.SetText(HKEY_CURRENT_USER, "Software\\MyApp", "Color", "Blue"), 0);
    ASSERT_EQ(store_.SetText(HKEY_CURRENT_USER, "Software\\MyApp", "Size", "1"), 0);
    // Replaces the data of Color but keeps its first spelling and its place before Size.
    ASSERT_EQ(store_.SetText(HKEY_CURRENT_USER, "software\\myapp", "COLOR", "Red"), 0);

    std::vector<std::string> keys;
    ASSERT_EQ(store_.SubKeys(HKEY_CURRENT_USER, "Software\\MyApp", keys), 0);
    // Subkeys come back sorted by name, although gamma was created first. Values, in contrast,
    // keep the order in which they were set.
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    std::string name;
    EXPECT_EQ(store_.EnumKey(HKEY_CURRENT_USER, "Software\\MyApp", 1, name), 0);
    EXPECT_EQ(name, "beta");
    RegValue v;
    ASSERT_EQ(store_.EnumValue(HKEY_CURRENT_USER, "SOFTWARE\\MYAPP", 0, v), 0);
    EXPECT_EQ(v, (RegValue{"Color", REG_SZ, RegTextData("Red")}));
    EXPECT_EQ(store_.EnumValue(HKEY_CURRENT_USER, "Software\\MyApp", 2, v), ERROR_NO_MORE_ITEMS);
    EXPECT_NE(
        FileOf(HKEY_CURRENT_USER)
            .find("[HKEY_CURRENT_USER\\Software\\MyApp]\n\"Color\"=\"Red\"\n\"Size\"=\"1\"\n"),
        std::string::npos);
}

TEST_F(RegistryStoreTest, StatusCodes) {
    ASSERT_EQ(store_.CreateKey(HKEY_LOCAL_MACHINE, "A\\B\\C"), 0);
    ASSERT_EQ(store_.SetText(HKEY_LOCAL_MACHINE, "A\\B\\C", "v", "1"), 0);
    RegValue v;
    std::string name;
    EXPECT_EQ(store_.QueryValue(HKEY_LOCAL_MACHINE, "A\\B\\C", "missing", v), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(store_.QueryValue(HKEY_LOCAL_MACHINE, "A\\X", "v", v), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(store_.QueryValue(HKEY_CLASSES_ROOT, "A", "v", v),
              ERROR_FILE_NOT_FOUND);  // no file yet
    EXPECT_EQ(store_.EnumKey(HKEY_LOCAL_MACHINE, "A\\B\\C", 0, name), ERROR_NO_MORE_ITEMS);
    // The last argument forbids creating the key, so the call fails and leaves no A\Y behind, as
    // the next check shows.
    EXPECT_EQ(store_.SetValue(HKEY_LOCAL_MACHINE, "A\\Y", "v", REG_SZ, RegTextData("1"), false),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(store_.OpenKey(HKEY_LOCAL_MACHINE, "A\\Y"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(store_.SetText(7, "A", "v", "1"), ERROR_INVALID_HANDLE);
    // Names with a line break are refused, for a key as well as a value. Data may contain one,
    // since it can be written as hex.
    EXPECT_EQ(store_.SetText(HKEY_LOCAL_MACHINE, "A", "two\nlines", "1"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(store_.CreateKey(HKEY_LOCAL_MACHINE, "A\\b\rc"), ERROR_INVALID_PARAMETER);
    // An empty path means the root itself, which can't be deleted.
    EXPECT_EQ(store_.DeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(store_.DeleteValue(HKEY_LOCAL_MACHINE, "A\\B\\C", "missing"), ERROR_FILE_NOT_FOUND);
    // Deletion ignores case too: V removes v.
    EXPECT_EQ(store_.DeleteValue(HKEY_LOCAL_MACHINE, "A\\B\\C", "V"), ERROR_SUCCESS);
    EXPECT_EQ(store_.QueryValue(HKEY_LOCAL_MACHINE, "A\\B\\C", "v", v), ERROR_FILE_NOT_FOUND);

    // Deleting a key takes its subkeys with it; the parent stays.
    EXPECT_EQ(store_.DeleteKey(HKEY_LOCAL_MACHINE, "a\\b"), ERROR_SUCCESS);
    EXPECT_EQ(store_.OpenKey(HKEY_LOCAL_MACHINE, "A\\B\\C"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(store_.OpenKey(HKEY_LOCAL_MACHINE, "A"), ERROR_SUCCESS);
    EXPECT_EQ(store_.DeleteKey(HKEY_LOCAL_MACHINE, "A\\B"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FileOf(HKEY_LOCAL_MACHINE).find("\\B"), std::string::npos);
}

TEST_F(RegistryStoreTest, DamagedFileIsReportedAndNeverOverwritten) {
    // The cases cover the header, key lines, value names and data. Some differ from a good file by
    // one character: "C:\Tools" has a single backslash, so \T is read as an escape, and 123456789
    // has nine digits where a dword holds eight.
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"no header", "[HKEY_LOCAL_MACHINE\\A]\n"},
        {"other header", "Windows Registry Editor\n[HKEY_LOCAL_MACHINE\\A]\n"},
        {"unknown escape", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"C:\\Tools\"\n"},
        {"unclosed text", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"abc\n"},
        {"value before key", "REGEDIT4\n\"v\"=\"x\"\n"},
        {"other root", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n"},
        {"empty key name", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\\\B]\n"},
        {"unclosed key", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n"},
        {"bad hex", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex:01,2g\n"},
        {"long dword", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=dword:123456789\n"},
        {"continued past end", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex:01,\\"},
        {"key deletion", "REGEDIT4\n[-HKEY_LOCAL_MACHINE\\A]\n"},
        {"unknown data", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=qword:1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir::WriteFile(store_.FilePath(HKEY_LOCAL_MACHINE), c.text);
        RegValue v;
        // One bad line makes the whole file unreadable; the store doesn't return the part before
        // it.
        EXPECT_EQ(store_.QueryValue(HKEY_LOCAL_MACHINE, "A", "v", v), ERROR_BADDB);
        // The message must name the file and a line, so that a user can repair it by hand.
        EXPECT_NE(
            RegistryStore::LastErrorText().find(store_.FilePath(HKEY_LOCAL_MACHINE) + ": line "),
            std::string::npos)
            << RegistryStore::LastErrorText();
        EXPECT_EQ(store_.SetText(HKEY_LOCAL_MACHINE, "A", "w", "1"), ERROR_BADDB);
        EXPECT_EQ(store_.DeleteKey(HKEY_LOCAL_MACHINE, "A"), ERROR_BADDB);
        // Changes were refused above, because writing back a half-read tree would lose whatever
        // followed the damage. The file must still match byte for byte.
        EXPECT_EQ(FileOf(HKEY_LOCAL_MACHINE), c.text);
    }
}

TEST_F(RegistryStoreTest, UnwritableStoreRefusesChangesAndKeepsTheFile) {
    // Permission bits don't hold root back, so the refusals below would not occur.
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    ASSERT_EQ(store_.SetText(HKEY_LOCAL_MACHINE, "A", "v", "1"), 0);
    std::string before = FileOf(HKEY_LOCAL_MACHINE);
    // Without write permission on the folder no file can be created or replaced in it, though
    // files there can still be read.
    ASSERT_EQ(chmod(store_.Folder().c_str(), 0555), 0);
    unlink((store_.Folder() + "/HKEY_LOCAL_MACHINE.lock").c_str());
    EXPECT_EQ(store_.SetText(HKEY_LOCAL_MACHINE, "A", "v", "2"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(store_.CreateKey(HKEY_LOCAL_MACHINE, "B"), ERROR_ACCESS_DENIED);
    RegValue v;
    EXPECT_EQ(store_.QueryValue(HKEY_LOCAL_MACHINE, "A", "v", v), ERROR_SUCCESS);
    // Gives the permission back before the fixture ends, so that entries can be removed from the
    // folder again.
    chmod(store_.Folder().c_str(), 0755);
    EXPECT_EQ(FileOf(HKEY_LOCAL_MACHINE), before);
}

// A change rewrites a file that both processes share. If one wrote back a state read before the
// other's change, that change would vanish and the final count would fall below 1000.
TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kPerProcess = 500;
    int start[2];
    // The pipe is a starting gate: both children block on reading it until the parent has forked
    // them both.
    ASSERT_EQ(pipe(start), 0);
    pid_t children[2];
    for (int k = 0; k < 2; ++k) {
        children[k] = fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            // A child has to close its own copy of the write end, or its read would never see the
            // end of the pipe.
            close(start[1]);
            char c;
            (void)!read(start[0], &c, 1);  // returns when the parent closes its end
            RegistryStore store(store_.Folder());
            int failures = 0;
            for (int i = 0; i < kPerProcess; ++i) {
                std::string name = "p" + std::to_string(k) + "-" + std::to_string(i);
                if (store.SetDword(HKEY_LOCAL_MACHINE, "Software\\Race", name,
                                   static_cast<uint32_t>(i)) != 0)
                    ++failures;
            }
            // Leaves at once, without going on into the rest of the test program or flushing
            // buffers copied from the parent. The exit code carries the result, since a failed
            // check in a child wouldn't reach the parent.
            _exit(failures == 0 ? 0 : 1);
        }
    }
    close(start[0]);
    // Opens the gate: with the last write end closed, both reads return.
    close(start[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::vector<RegValue> values;
    ASSERT_EQ(store_.Values(HKEY_LOCAL_MACHINE, "Software\\Race", values), 0);
    std::set<std::string> names;
    for (const RegValue& v : values) names.insert(v.Name);
    // The number of values shows that nothing was lost, and the number of distinct names that
    // nothing was stored twice.
    EXPECT_EQ(values.size(), 2u * kPerProcess);
    EXPECT_EQ(names.size(), 2u * kPerProcess);
    RegValue last;
    ASSERT_EQ(store_.QueryValue(HKEY_LOCAL_MACHINE, "Software\\Race", "p1-499", last), 0);
    EXPECT_EQ(last.Data, RegDwordData(499));
}

// One key 300000 levels deep shows up work that grows with the square of the depth, and recursion
// that would exhaust the stack. With a line for each level, the paths alone would take about 2 *
// 300000 * 300000 / 2 bytes, or 90 GB.
TEST_F(RegistryStoreTest, KeyOfAnyDepthCostsWhatItsFileCosts) {
    constexpr int kDepth = 300000;
    std::string path;
    for (int i = 0; i < kDepth; ++i) path += "\\k";
    // The path begins with a backslash, so it joins straight onto the root's name. The store calls
    // below take it in that form too.
    const std::string file = "REGEDIT4\n[HKEY_LOCAL_MACHINE" + path + "]\n\"v\"=\"deep\"\n";
    test::TempDir::WriteFile(store_.FilePath(HKEY_LOCAL_MACHINE), file);
    const auto start = std::chrono::steady_clock::now();

    RegValue v;
    ASSERT_EQ(store_.QueryValue(HKEY_LOCAL_MACHINE, path, "V", v), ERROR_SUCCESS);
    EXPECT_EQ(RegDataText(v.Data), "deep");
    ASSERT_EQ(store_.SetText(HKEY_LOCAL_MACHINE, path, "w", "1"), ERROR_SUCCESS);
    // The 200 bytes leave room for the comment line and the new value.
    EXPECT_LT(FileOf(HKEY_LOCAL_MACHINE).size(), file.size() + 200);  // no line per level
    ASSERT_EQ(store_.QueryValue(HKEY_LOCAL_MACHINE, path, "w", v), ERROR_SUCCESS);
    // Deleting the top key takes down the whole chain below it.
    ASSERT_EQ(store_.DeleteKey(HKEY_LOCAL_MACHINE, "k"), ERROR_SUCCESS);
    EXPECT_EQ(store_.OpenKey(HKEY_LOCAL_MACHINE, "k"), ERROR_FILE_NOT_FOUND);
    // A wide limit, meant to catch quadratic growth rather than to measure speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(RegistryStoreTest, TemporaryFilesAreNeverFollowedAndNeverLeft) {
    namespace fs = std::filesystem;
    ASSERT_EQ(store_.SetText(HKEY_LOCAL_MACHINE, "A", "v", "1"), ERROR_SUCCESS);
    const std::string reg = store_.FilePath(HKEY_LOCAL_MACHINE);
    const std::string victim = home_ / "victim";
    test::TempDir::WriteFile(victim, "keep");
    // A writer that opened this name would follow the link and overwrite victim.
    fs::create_symlink(victim, reg + ".tmp");  // the fixed name an earlier version wrote through
    const std::string crashed = store_.Folder() + "/.HKEY_LOCAL_MACHINE.reg.0123456789.tmp";
    test::TempDir::WriteFile(crashed, "half");
    // Set back an hour so that the file counts as left by a dead writer, not as one still being
    // written.
    fs::last_write_time(crashed, fs::file_time_type::clock::now() - std::chrono::hours(1));

    // One ordinary change must succeed and also clear away both the link and the stale file.
    ASSERT_EQ(store_.SetText(HKEY_LOCAL_MACHINE, "A", "v", "2"), ERROR_SUCCESS);
    EXPECT_EQ(test::TempDir::ReadFile(victim), "keep");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(store_.Folder()))
        names.insert(entry.path().filename());
    const std::set<std::string> kept = {"HKEY_LOCAL_MACHINE.reg", "HKEY_LOCAL_MACHINE.lock"};
    EXPECT_EQ(names, kept);

    // A write cut short (the file-size limit) reports failure and leaves nothing beside the file.
    const std::string before = FileOf(HKEY_LOCAL_MACHINE);
    // The limit and the signal setting hold for a whole process, and a lowered hard limit can't
    // normally be raised again, so they are confined to a child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when the limit is passed. Ignored, it lets the
        // write fail with an error that the store can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{512, 512};
        setrlimit(RLIMIT_FSIZE, &limit);
        // 4096 bytes take over 12000 characters as hex, far beyond the limit of 512, so the write
        // must break off midway.
        int32_t st = store_.SetValue(HKEY_LOCAL_MACHINE, "A", "big", REG_BINARY,
                                     std::vector<uint8_t>(4096, 1));
        _exit(st == ERROR_CANTWRITE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    names.clear();
    for (const auto& entry : fs::directory_iterator(store_.Folder()))
        names.insert(entry.path().filename());
    EXPECT_EQ(names, kept);
    // The new content never took the place of the old, so the earlier file survives whole.
    EXPECT_EQ(FileOf(HKEY_LOCAL_MACHINE), before);
}

TEST_F(RegistryStoreTest, ChangeWaitsBoundedForAnotherWriter) {
    ASSERT_EQ(store_.SetText(HKEY_LOCAL_MACHINE, "A", "v", "1"), ERROR_SUCCESS);
    const std::string lockPath = store_.Folder() + "/HKEY_LOCAL_MACHINE.lock";
    // Opens without O_CREAT, so this also relies on the change above having left its lock file in
    // place.
    int held = open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);  // another open file: conflicts like another process

    // Gives up after 200 ms; the lock is held throughout, so the change must fail and name the
    // lock file.
    RegistryStore impatient(store_.Folder(), std::chrono::milliseconds(200));
    EXPECT_EQ(impatient.SetText(HKEY_LOCAL_MACHINE, "A", "v", "2"), ERROR_SHARING_VIOLATION);
    EXPECT_NE(RegistryStore::LastErrorText().find(lockPath), std::string::npos)
        << RegistryStore::LastErrorText();

    // Closing the one descriptor of this open file drops the lock, about 150 ms after store_
    // starts to wait.
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        close(held);
    });
    // The default wait is longer than that, so the same change that failed above now goes through.
    EXPECT_EQ(store_.SetText(HKEY_LOCAL_MACHINE, "A", "v", "3"), ERROR_SUCCESS);
    release.join();
    RegValue v;
    ASSERT_EQ(store_.QueryValue(HKEY_LOCAL_MACHINE, "A", "v", v), ERROR_SUCCESS);
    // The value is 3, from the writer that waited.
    EXPECT_EQ(RegDataText(v.Data), "3");
}

}  // namespace
}  // namespace brisvel::platform
