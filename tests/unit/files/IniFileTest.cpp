// The INI members of cFileIO over files written the Windows way (CR LF, comments, blanks around
// "=", duplicate keys and sections, a last section without a final line ending) and as other
// editors write them (LF or CR, mixed; UTF-8 or UTF-16 after a byte order mark).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "brisvel/FileLock.h"
#include "common/Text.h"
#include "files/cFileIO.h"
#include "registry/cConduitList.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The expected texts of the write tests are cut from this one, so its blanks, its order and the
// missing line end after Tail all matter. The byte 0xE9 is é in Windows-1252 and isn't valid UTF-8
// here.
const std::string kWindowsIni =
    "; Brisvel conduits\r\n"
    "\r\n"
    "[General]\r\n"
    "Version = 2 \r\n"
    "\r\n"
    "[MyApp]\r\n"
    "ClassID=My.Conduit\r\n"
    "; the folder on the PC\r\n"
    "PCPath = C:\\Data\\MyApp \r\n"
    "ShowLog=1\r\n"
    "SHOWLOG=0\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Empty=\r\n"
    "\r\n"
    "[myapp]\r\n"
    "Extra=1\r\n"
    "\r\n"
    "[Last]\r\n"
    "Name=Caf\xE9\r\n"
    "Tail=end";

class IniTest : public ::testing::Test {
  protected:
    TempDir dir;
    cFileIO ini;
    // Must stay below dir, since members are initialised in the order of their declaration and the
    // path is built from the folder.
    std::string path = dir / "Brisvel.ini";

    void SetUp() override {
        TempDir::WriteFile(path, kWindowsIni);
        ini.FullFileName(path);
    }
    // Returns what ReadINI puts into value. The two marker texts tell apart a call that assigned
    // nothing ("<unset>") and one that fell back to the default ("<default>").
    std::string Read(const std::string& section, const std::string& key,
                     const std::string& fallback = "<default>") {
        std::string value = "<unset>";
        ini.ReadINI(section, key, value, fallback);
        return value;
    }
};

TEST_F(IniTest, ReadsAsTheProfileFunctions) {
    struct Case {
        const char* section;
        const char* key;
        const char* fallback;
        const char* expected;
    };
    // A default is trimmed like a value, and it applies only when the key is absent. Extra exists
    // in the second [myapp], but the search ends with the first section of that name.
    const Case cases[] = {
        {"MyApp", "ClassID", "", "My.Conduit"},
        {"MYAPP", "classid", "", "My.Conduit"},      // names without regard to case
        {" MyApp ", " ClassID ", "", "My.Conduit"},  // and trimmed
        {"MyApp", "PCPath", "", "C:\\Data\\MyApp"},  // values trimmed
        {"MyApp", "ShowLog", "", "1"},               // the first of duplicate keys
        {"MyApp", "Quoted", "", "spaced"},           // quotes removed, then trimmed
        {"MyApp", "Empty", "d", ""},                 // an empty value is not the default
        {"MyApp", "Extra", "none", "none"},          // the first of duplicate sections
        {"MyApp", "Missing", " dflt ", "dflt"},
        {"MyApp", "; the folder on the PC", "c", "c"},  // comments are no keys
        {"Nope", "ClassID", "z", "z"},
        {"General", "Version", "", "2"},
        {"Last", "Name", "", "Caf\u00E9"},  // Windows-1252 on disk
        {"Last", "Tail", "", "end"},        // a last line without line ending
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.section, c.key, c.fallback), c.expected) << c.section << "/" << c.key;
    // Reading mustn't rewrite the file, not even to tidy blanks or duplicates.
    EXPECT_EQ(TempDir::ReadFile(path), kWindowsIni);
}

TEST_F(IniTest, ValuesAreCutAt99Characters) {
    TempDir::WriteFile(path, "[S]\r\nlong=" + std::string(150, 'v') + "\r\n");
    EXPECT_EQ(Read("S", "long"), std::string(99, 'v'));
    // The default goes through the same limit: 120 characters come back as 99.
    EXPECT_EQ(Read("S", "none", std::string(120, 'd')), std::string(99, 'd'));
}

TEST_F(IniTest, MissingFileIsCreatedButNeverItsFolder) {
    // A read of a file that isn't there creates it empty and returns the default.
    ini.FullFileName(dir / "AppStore.ini");
    EXPECT_EQ(Read("Brisvel", "Sync", "0"), "0");
    EXPECT_TRUE(fs::is_regular_file(dir / "AppStore.ini"));
    EXPECT_EQ(fs::file_size(dir / "AppStore.ini"), 0u);

    ini.FullFileName(dir / "device/DeviceStore.ini");
    // Without the folder the read still gives the default and raises no error, but creates
    // nothing. Writing to the same place is an error, as the next test shows.
    EXPECT_EQ(Read("Brisvel", "Sync", "0"), "0");
    EXPECT_TRUE(ini.ReadINISection("Brisvel").empty());
    EXPECT_FALSE(fs::exists(dir / "device"));
}

TEST_F(IniTest, FailuresAreErrorsNamingTheFile) {
    fs::create_directory(dir / "folder.ini");
    struct Case {
        const char* what;
        std::string file;
        std::function<void(cFileIO&)> call;
        const char* source;
    };
    // Reading a key and reading a section report the same source, "IniFile::ReadIni". The calls
    // are held as functions so that one loop can check both the source and the file name in the
    // text.
    const Case cases[] = {
        {"read a folder", dir / "folder.ini",
         [](cFileIO& f) {
             std::string v;
             f.ReadINI("S", "k", v, "d");
         },
         "IniFile::ReadIni"},
        {"read a folder's section", dir / "folder.ini", [](cFileIO& f) { f.ReadINISection("S"); },
         "IniFile::ReadIni"},
        {"write into a missing folder", dir / "device/DeviceStore.ini",
         [](cFileIO& f) { f.WriteIni("Brisvel", "Sync", "x"); }, "IniFile::WriteIni"},
        {"write over a folder", dir / "folder.ini", [](cFileIO& f) { f.WriteIni("S", "k", "v"); },
         "IniFile::WriteIni"},
    };
    for (const Case& c : cases) {
        ini.FullFileName(c.file);
        try {
            c.call(ini);
            ADD_FAILURE() << c.what << " passed";
        } catch (const Error& e) {
            EXPECT_EQ(e.Source(), c.source) << c.what;
            EXPECT_NE(e.Description().find(c.file), std::string::npos) << e.Description();
        }
    }
    EXPECT_FALSE(fs::exists(dir / "device"));
}

// Each write reads the whole file and replaces it, so two writers starting from the same content
// would drop each other's keys. Creating the file is part of the race, hence a new name in each
// round.
TEST_F(IniTest, WritersOfOneNewFileAtOnceLoseNothing) {
    constexpr int kRounds = 20, kWriters = 6, kKeys = 5;
    for (int round = 0; round < kRounds; ++round) {
        const std::string file = dir / ("new" + std::to_string(round) + ".ini");
        std::atomic<int> ready{0};
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back([&, w] {
                // Every thread has its own object, so nothing but the lock on the file keeps them
                // apart.
                cFileIO mine;
                mine.FullFileName(file);
                // The thread counts itself in once, then spins until all six have done so. This
                // makes the first writes meet while the file doesn't exist yet.
                for (++ready; ready < kWriters;) std::this_thread::yield();  // start together
                for (int k = 0; k < kKeys; ++k)
                    mine.WriteIni("S", "w" + std::to_string(w) + "k" + std::to_string(k), "v");
            });
        for (std::thread& t : writers) t.join();
        ini.FullFileName(file);
        // Six writers with five different keys each must leave 30 lines; a smaller number means a
        // lost write.
        EXPECT_EQ(ini.ReadINISection("S").size(), size_t{kWriters * kKeys}) << file;
    }
    // Temporary files are recognised by their ending: whatever isn't an .ini file was left by a
    // write.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().extension(), ".ini") << "left beside: " << entry.path();
}

TEST_F(IniTest, ReaderWaitsForTheWriterThenReadsTheNewFile) {
    // The lock is taken before the thread starts and before the read, so the read can't slip in
    // ahead of it.
    FileLock writer = FileLock::Open(path, FileLock::kExclusive, false);
    ASSERT_TRUE(writer.Held());
    const auto start = std::chrono::steady_clock::now();
    std::thread finish([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The replacement happens while the lock is still held. The reader that wakes up must
        // therefore open the path again, or it would return My.Conduit from the old file.
        AtomicFile::Write(path, std::string_view("[MyApp]\r\nClassID=Changed\r\n"));
        writer.Release();
    });
    EXPECT_EQ(Read("MyApp", "ClassID"), "Changed");
    // The writer holds on for at least 200 ms; 150 proves that the read waited and leaves some
    // margin.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    finish.join();
}

TEST_F(IniTest, SectionsAsTablesOfKeyAndValue) {
    IniTable myApp = ini.ReadINISection("myAPP");
    // Unlike a single read, the table keeps the quotes and both duplicate keys. Comments are left
    // out, and Extra from the second [myapp] isn't merged in.
    const IniTable expected = {
        {"ClassID", "My.Conduit"}, {"PCPath", "C:\\Data\\MyApp"}, {"ShowLog", "1"},
        {"SHOWLOG", "0"},          {"Quoted", "\"  spaced  \""},  {"Empty", ""}};
    EXPECT_EQ(myApp, expected);
    EXPECT_TRUE(ini.ReadINISection("Absent").empty());

    TempDir::WriteFile(path,
                       "[a]\r\nx=1=2\r\ny = 3\r\n[b]\r\nk=v\r\nbare\r\n[42]\r\nn=4\r\n[e]\r\n");
    // A value ends at a second "=", so "x=1=2" gives "1".
    EXPECT_EQ(ini.ReadINISection("a"), (IniTable{{"x", "1"}, {"y", "3"}}));
    EXPECT_TRUE(ini.ReadINISection("b").empty());  // a line without "=": no table
    // A section name may come as a number; 42 finds [42].
    EXPECT_EQ(ini.ReadINISection(Variant(int32_t{42})), (IniTable{{"n", "4"}}));
    EXPECT_TRUE(ini.ReadINISection("e").empty());
}

TEST_F(IniTest, SectionsBeyondTheBufferAreCut) {
    // 400 lines of 95 characters and a zero each: 341 whole lines fit in 32 765 characters, and
    // 29 characters of the next.
    std::string text = "[big]\r\n";
    for (int i = 0; i < 400; ++i) {
        // A key such as "k399=" takes five characters and the closing zero, which fits in the
        // eight.
        char key[8];
        std::snprintf(key, sizeof key, "k%03d=", i);
        text += key + std::string(90, 'x') + "\r\n";
    }
    TempDir::WriteFile(path, text);
    IniTable table = ini.ReadINISection("big");
    // Each line takes 96 places, so 341 lines fill 32736 of the 32765. The 29 left hold "k341="
    // and 24 of its 90 characters, which make the last, cut row.
    ASSERT_EQ(table.size(), 342u);
    EXPECT_EQ(table[340][1], std::string(90, 'x'));
    EXPECT_EQ(table[341][0], "k341");
    EXPECT_EQ(table[341][1], std::string(24, 'x'));
}

TEST_F(IniTest, WritesChangeOnlyTheirOwnLines) {
    // Builds the expected file by changing the first place where from occurs. The search regards
    // case, so "ShowLog=1" doesn't hit "SHOWLOG=0". A text that doesn't occur makes replace throw.
    auto replaced = [](const std::string& from, const std::string& to) {
        std::string s = kWindowsIni;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        const char* what;
        std::function<void(cFileIO&)> change;
        std::string expected;
    };
    // A new key goes after the last filled line of its section, before the blank line that
    // separates the next. At the end of a file without a final line end, the key gets one in front
    // and none behind, while a new section ends with one.
    const Case cases[] = {
        {"replace the first duplicate", [](cFileIO& f) { f.WriteIni("MyApp", "showlog", "0"); },
         replaced("ShowLog=1\r\n", "ShowLog=0\r\n")},
        {"keep key spelling and blanks", [](cFileIO& f) { f.WriteIni("myapp", "pcpath", "D:\\x"); },
         replaced("PCPath = C:\\Data\\MyApp \r\n", "PCPath = D:\\x\r\n")},
        {"append to its section", [](cFileIO& f) { f.WriteIni("MyApp", "New", "v"); },
         replaced("Empty=\r\n", "Empty=\r\nNew=v\r\n")},
        {"append to the last section", [](cFileIO& f) { f.WriteIni("Last", "New", "v"); },
         kWindowsIni + "\r\nNew=v"},
        {"append a section", [](cFileIO& f) { f.WriteIni("Fresh", "k", "v"); },
         kWindowsIni + "\r\n[Fresh]\r\nk=v\r\n"},
        {"in Windows-1252",
         [](cFileIO& f) { f.WriteIni("Last", "Name", "Cr\u00E8me \u20AC \u65E5"); },
         replaced("Name=Caf\xE9", "Name=Cr\xE8me \x80 ?")},
        {"delete every copy of a key", [](cFileIO& f) { f.DeleteIni("MyApp", "ShowLog"); },
         replaced("ShowLog=1\r\nSHOWLOG=0\r\n", "")},
        {"delete every section of a name", [](cFileIO& f) { f.DeleteIniAll("MYAPP"); },
         replaced(kWindowsIni.substr(kWindowsIni.find("[MyApp]"),
                                     kWindowsIni.find("[Last]") - kWindowsIni.find("[MyApp]")),
                  "")},
        {"delete an absent key", [](cFileIO& f) { f.DeleteIni("MyApp", "Absent"); }, kWindowsIni},
        {"delete an absent section", [](cFileIO& f) { f.DeleteIniAll("Absent"); }, kWindowsIni},
        {"write the same value", [](cFileIO& f) { f.WriteIni("MyApp", "ClassID", "My.Conduit"); },
         kWindowsIni},
    };
    for (const Case& c : cases) {
        // The file is restored before each case, so no case sees the change of another.
        TempDir::WriteFile(path, kWindowsIni);
        c.change(ini);
        EXPECT_EQ(TempDir::ReadFile(path), c.expected) << c.what;
    }
    // The single entry is the INI file itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "no file left beside the INI file";
}

TEST_F(IniTest, NewFilesAndLfFiles) {
    ini.FullFileName(dir / "new.ini");
    ini.WriteIni("S", "k", "v");
    ini.WriteIni("S", "k2", "v2");
    // A new file gets CR LF, and the second key joins the section that the first write made.
    EXPECT_EQ(TempDir::ReadFile(dir / "new.ini"), "[S]\r\nk=v\r\nk2=v2\r\n");

    TempDir::WriteFile(dir / "lf.ini", "[A]\nx=1\n");
    ini.FullFileName(dir / "lf.ini");
    ini.WriteIni("B", "y", "2");
    ini.WriteIni("A", "z", "3");
    // The file's own LF is kept, and z is put at the end of [A] although [B] follows by then.
    EXPECT_EQ(TempDir::ReadFile(dir / "lf.ini"), "[A]\nx=1\nz=3\n[B]\ny=2\n");
    EXPECT_EQ(Read("B", "y"), "2");
}

TEST_F(IniTest, ReplacedFileKeepsItsPermissions) {
    // A write replaces the file by another one, so the permissions have to be copied over and
    // don't stay by themselves.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ini.WriteIni("MyApp", "ClassID", "Other");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Read("MyApp", "ClassID"), "Other");
}

TEST_F(IniTest, TextsThatWouldNotReadBackAreRefused) {
    struct Case {
        std::function<void(cFileIO&)> call;
        const char* source;
    };
    // A line break would split the value into two lines, "a=b" would read back as key "a", an
    // empty key can't be found again, and "]" would end the section name early. Deleting applies
    // the same checks to its names.
    const Case cases[] = {
        {[](cFileIO& f) { f.WriteIni("S", "k", "two\r\nlines"); }, "IniFile::WriteIni"},
        {[](cFileIO& f) { f.WriteIni("S", "a=b", "v"); }, "IniFile::WriteIni"},
        {[](cFileIO& f) { f.WriteIni("S", "", "v"); }, "IniFile::WriteIni"},
        {[](cFileIO& f) { f.DeleteIni("S\n[T]", "k"); }, "IniFile::DeleteIni"},
        {[](cFileIO& f) { f.DeleteIniAll("a]b"); }, "IniFile::DeleteIniAll"},
    };
    for (const Case& c : cases) {
        try {
            c.call(ini);
            ADD_FAILURE() << c.source << " passed";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), errInvalidCall);
            EXPECT_EQ(e.Source(), c.source);
        }
    }
    // The refusal comes before anything is written, so the file is byte for byte the same.
    EXPECT_EQ(TempDir::ReadFile(path), kWindowsIni);
}

// ---- files as editors write them -----------------------------------------------------------

enum class Form { Ansi, Utf8Mark, Utf16LE, Utf16BE };

// A UTF-8 text as a file of the form holds it, written here without the reader's code. The
// code-page form takes only characters below U+0100, which Windows-1252 shares with Unicode.
std::string InForm(const std::string& utf8, Form form) {
    // Starts with the mark of the form. The UTF-8 form is complete here, as its text is taken over
    // unchanged; the loop below adds nothing to it.
    std::string out = form == Form::Utf8Mark  ? "\xEF\xBB\xBF" + utf8
                      : form == Form::Utf16LE ? "\xFF\xFE"
                      : form == Form::Utf16BE ? "\xFE\xFF"
                                              : "";
    // Appends one 16-bit unit, high byte first for big endian and low byte first otherwise.
    auto unit = [&](char32_t u) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += form == Form::Utf16BE ? std::string{hi, lo} : std::string{lo, hi};
    };
    for (char32_t c : DecodeUtf8(utf8)) {
        if (form == Form::Ansi) {
            out += static_cast<char>(c);
        } else if (form != Form::Utf8Mark && c >= 0x10000) {
            // A character beyond the basic plane becomes two units. U+1D11E less 0x10000 is
            // 0xD11E; its upper bits give 0xD834 and its lower ten 0xDD1E.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else if (form != Form::Utf8Mark) {
            unit(c);
        }
    }
    return out;
}

struct Mix {
    const char* what;
    // Entry 0 has a second use: it is the line end that new lines take. Entry 5 may be empty, for
    // a file whose last line isn't ended.
    std::array<const char*, 6> endings;  // of the six lines of TwoConduits
};

// Line ends as editors leave them; LF CR is two ends with an empty line between.
const Mix kMixes[] = {
    {"LF", {"\n", "\n", "\n", "\n", "\n", "\n"}},
    {"CR, none at the end", {"\r", "\r", "\r", "\r", "\r", ""}},
    {"CR LF then LF", {"\r\n", "\r\n", "\n", "\n", "\n", "\n"}},
    {"LF then CR LF", {"\n", "\r\n", "\n", "\r\n", "\r\n", ""}},
    {"all three and LF CR", {"\r", "\r\n", "\n\r", "\n", "\r\n", "\r"}},
};

const Form kForms[] = {Form::Ansi, Form::Utf8Mark, Form::Utf16LE, Form::Utf16BE};

// What the form holds beyond the code page: a character of the basic plane and one beyond it.
std::string Beyond(Form form) {
    // The first takes one UTF-16 unit, the second a surrogate pair, so both ways of storing a
    // character are read. The code page could hold neither.
    return form == Form::Ansi ? "" : " \u65E5\U0001D11E";
}

std::string NameIn(Form form) {
    return "Caf\u00E9" + Beyond(form);
}

// Two conduits and a comment, in six lines.
std::string TwoConduits(const Mix& mix, Form form) {
    // The blanks around "=" in the Name line are deliberate: reads must trim them and writes must
    // keep them.
    const auto& e = mix.endings;
    return std::string("[A]") + e[0] + "ClassID=One" + e[1] + "; notes" + Beyond(form) + e[2] +
           "[B]" + e[3] + "ClassID=Two" + e[4] + "Name = " + NameIn(form) + e[5];
}

std::string Describe(const Mix& mix, Form form) {
    return mix.what + std::string(" in form ") + std::to_string(static_cast<int>(form));
}

TEST_F(IniTest, EveryLineEndMixAndEncodingReadsAsTheProfileFunctions) {
    // The conduit list below is given no path; it finds Brisvel.ini through this variable, which
    // must point to the folder of the fixture.
    test::ScopedEnv home("BRISVEL_HOME", dir.Path());
    for (Form form : kForms)
        for (const Mix& mix : kMixes) {
            const std::string bytes = InForm(TwoConduits(mix, form), form),
                              what = Describe(mix, form);
            TempDir::WriteFile(path, bytes);
            // [A] comes directly after the byte order mark. A mark left in the text would hide
            // this section and no other.
            EXPECT_EQ(Read("A", "ClassID"), "One") << what;
            EXPECT_EQ(Read("b", "classid"), "Two") << what;
            EXPECT_EQ(Read("B", "Name"), NameIn(form)) << what;
            EXPECT_EQ(ini.ReadINISection("B"),
                      (IniTable{{"ClassID", "Two"}, {"Name", NameIn(form)}}))
                << what;
            cConduitList list;  // the listing reads the same lines
            ASSERT_EQ(list.Count(), 2) << what;
            EXPECT_EQ(list.AppId(1), "A") << what;
            EXPECT_EQ(list.ClassId(1), "One") << what;
            EXPECT_EQ(list.ClassId(2), "Two") << what;
            // Neither the reads nor the listing may normalise line ends or encoding.
            EXPECT_EQ(TempDir::ReadFile(path), bytes) << what;
        }
}

TEST_F(IniTest, ValuesOfEveryEncodingAreCutAt99Characters) {
    // Each of these characters takes three bytes in UTF-8 and one unit in UTF-16. The limit must
    // count characters: 99 of them are 297 bytes, and a cut by bytes would leave 33. The code page
    // can't hold them and is left out.
    std::string wide;
    for (int i = 0; i < 150; ++i) wide += "\u65E5";
    for (Form form : {Form::Utf8Mark, Form::Utf16LE, Form::Utf16BE}) {
        TempDir::WriteFile(path, InForm("[S]\r\nlong=" + wide + "\r\n", form));
        EXPECT_EQ(Read("S", "long"), CharLeft(wide, 99)) << static_cast<int>(form);
    }
}

TEST_F(IniTest, WritesKeepTheFilesEncodingAndLineEnds) {
    for (Form form : kForms)
        for (const Mix& mix : kMixes) {
            const std::string before = TwoConduits(mix, form), eol = mix.endings[0];
            TempDir::WriteFile(path, InForm(before, form));
            ini.WriteIni("B", "Name", "Cr\u00E8me \u65E5");
            ini.WriteIni("B", "New", "v");
            ini.WriteIni("C", "k", "v");
            ini.DeleteIni("A", "ClassID");

            // New lines take the file's first line end; a last line without one gets it.
            std::string after = before;
            // Takes out the 11 characters of "ClassID=One" together with the line end of that very
            // line, which may differ from the first one in the file.
            after.erase(after.find("ClassID=One"), 11 + std::strlen(mix.endings[1]));
            // Cuts everything from the old name to the end of the text, the last line end
            // included. It leaves "Name = " as it was, and the next statement adds the line end
            // again.
            after.replace(after.find("Caf"), std::string::npos,
                          form == Form::Ansi ? "Cr\u00E8me ?" : "Cr\u00E8me \u65E5");
            // In the mix "LF then CR LF" the last line has no end, so it gets LF from line one,
            // although the two lines before it end in CR LF.
            after += (*mix.endings[5] ? mix.endings[5] : eol) + "New=v" + eol + "[C]" + eol +
                     "k=v" + eol;
            EXPECT_EQ(TempDir::ReadFile(path), InForm(after, form)) << Describe(mix, form);
        }
}

}  // namespace
}  // namespace brisvel
