// The sync driver with built-in test conduits: every failure text, the run's folders and file
// system, the log of a run, and the sync times of a finished run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "SyncWindowFixture.h"
#include "brisvel/Error.h"
#include "brisvel/FileLock.h"
#include "brisvel/ISyncNotify.h"
#include "brisvel/PDBByteStream.h"
#include "brisvel/PDBDatabase.h"
#include "brisvel/PDBFileSystem.h"
#include "pdb/PDBFileSystemPC.h"
#include "platform/com/CreateObject.h"
#include "platform/paths/modUserName.h"
#include "platform/registry/RegistryStore.h"
#include "registry/CConduitInfoHost.h"
#include "registry/CDeviceHost.h"
#include "registry/cConduitList.h"
#include "support/PeIconFile.h"
#include "support/TempDir.h"
#include "sync/CLog.h"

namespace brisvel {
namespace {

// A conduit whose run the test writes.
class ScriptConduit : public ISyncNotify {
  public:
    // Static, because the driver creates the conduit from its class name and the test never holds
    // the object. It has to be set before Begin, which calls it.
    static inline std::function<void(oSyncInfo&)> run;
    static inline int closes = 0;
    // Returned for ctIcon. The conduit list reads it when it loads, so a change needs a new list
    // to be seen.
    static inline std::string icon;
    // An empty run makes a conduit that does nothing and succeeds.
    void BeginSynchronize(const std::shared_ptr<oSyncInfo>& oSync) override {
        if (run) run(*oSync);
    }
    // These texts come back in the successful run: name, author and version on the window, and
    // "SCRP" as the creator id of the run's file system.
    std::string GetConduitInfo(eConduitType infoType) override {
        switch (infoType) {
            case ctApplicationName:
                return "Script App";
            case ctAuthor:
                return "Tess";
            case ctVersion:
                return "3.2";
            case ctCreatorID:
                return "SCRP";
            case ctIcon:
                return icon;
            default:
                return "";
        }
    }
    void ConfigureConduit() override {}
    // Counts the closes, so a test can tell a finished run (1) from one whose conduit failed (0).
    void SynchronizeClose() override { ++closes; }
};

// Can be created but is no ISyncNotify, which leads to the driver's "missing ISyncNotify
// Implementation" text.
class NotAConduit : public Object {};

// SetUp registers the two classes and writes an ini in a temporary home. Begin then finds the
// section, creates the conduit and runs its script before it returns. A test ends the run with
// SyncFinish, which closes the conduit and records the times, or with SyncStop after a failure.
class SyncDriverTest : public test::SyncWindowTest {
  protected:
    void SetUp() override {
        platform::RegisterBuiltInClass("Test.Script",
                                       [] { return std::make_shared<ScriptConduit>(); });
        platform::RegisterBuiltInClass("Test.Plain",
                                       [] { return std::make_shared<NotAConduit>(); });
        // Statics outlive a test, and a script left from an earlier one would refer to that test's
        // local variables, which are gone.
        ScriptConduit::run = nullptr;
        ScriptConduit::closes = 0;
        ScriptConduit::icon.clear();
        // One section for each way a lookup can go: a good class, no ClassID, a class nobody
        // registered, a class that is no conduit, and a good class with its own PCPath.
        WriteIni(
            "[MyApp]\r\nClassID=Test.Script\r\n[NoClass]\r\n[Gone]\r\nClassID=No.Such\r\n"
            "[Plain]\r\nClassID=Test.Plain\r\n[WithPath]\r\nClassID=Test.Script\r\nPCPath=" +
            dir_ / "pc" + "\r\n");
    }
    // Runs before the members are destroyed, so the list and the log are let go while the
    // temporary home still exists.
    void TearDown() override {
        platform::RegisterBuiltInClass("Test.Script", nullptr);
        platform::RegisterBuiltInClass("Test.Plain", nullptr);
        gConduitList().reset();
        ReleaseLog();
    }
    void WriteIni(const std::string& text) {
        test::TempDir::WriteFile(dir_ / "Brisvel.ini", text);
        // A list already loaded would still hold the old sections. Replacing it makes the next
        // Begin read the file just written.
        gConduitList() = std::make_shared<cConduitList>();
    }
    bool Begin(const std::string& id, int16_t type = 4) {
        // Cleared so that a text from an earlier run in the same test cannot satisfy a check.
        error_.clear();
        return form_->BeginSync(id, type, error_);
    }
    // The log lies in a folder for the user below the application's folder: id "MyApp" gives
    // MyApp/<user>/MyApp.log in the home.
    std::string LogFile(const std::string& appId, const std::string& folder = "") {
        std::string base = folder.empty() ? dir_ / appId : folder;
        return test::TempDir::ReadFile(base + "/" + modUserName::CurrentUserName() + "/" + appId +
                                       ".log");
    }

    test::TempDir dir_;
    // Points the driver at dir_ for Brisvel.ini and the application folders. It is declared after
    // dir_ because it takes its path.
    test::ScopedEnv home_{"BRISVEL_HOME", dir_.Path()};
    std::string error_;
};

TEST_F(SyncDriverTest, FailureTexts) {
    // The factory raises instead of returning, so the return type has to be written out. The
    // error's number, source and text must all turn up in the "Reason:" line.
    platform::RegisterBuiltInClass("Test.Failing",
                                   []() -> ObjectPtr { Raise(errApplication, "Init", "no way"); });
    WriteIni(
        "[NoClass]\r\n[Gone]\r\nClassID=No.Such\r\n[Plain]\r\nClassID=Test.Plain\r\n"
        "[Failing]\r\nClassID=Test.Failing\r\n");
    const std::string ini = dir_ / "Brisvel.ini";
    const std::string unable =
        "Unable to load the Active DLL/EXE.  Make sure it is install and registered correctly.";
    // The type matters only for the empty id: with 0 the text speaks of HotSync, with 4 the usage
    // text checked further down appears. "noclass" shows that the message repeats the id as it was
    // given, not as the section spells it.
    struct Case {
        std::string id;
        int16_t type;
        std::string text;
    } cases[] = {
        {"", 0, "No Application ID found for the CreatorID supplied by HotSync."},
        {"Nope", 4, "This Application 'Nope' is not registered with Brisvel.\r\nIni File: " + ini},
        {"noclass", 4,
         "Unable to find this ActiveX ClassID to create the conduit.\r\nApplicationId: noclass\r\n"
         "Ini File: " +
             ini},
        {"Gone", 4,
         unable +
             "\r\nNo.Such\r\nReason: Cannot create \"No.Such\": class not registered (no "
             "built-in class and no HKEY_CLASSES_ROOT\\No.Such\\InprocServer32 in the registry "
             "store)"},
        {"Failing", 4,
         unable + "\r\nTest.Failing\r\nReason: Cannot create \"Test.Failing\": the built-in class "
                  "failed: error 1001 (Init) no way"},
        {"Plain", 4, "Active DLL/EXE missing ISyncNotify Implementation.\r\nTest.Plain"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Begin(c.id, c.type)) << c.id;
        EXPECT_EQ(error_, c.text);
        // Puts the form back after each failure, so that the next case can start on the same
        // window.
        form_->SyncStop();
    }
    // A conduit that cannot be created is logged too, under its own application id.
    EXPECT_NE(LogFile("Gone").find("\tSync Failed: " + cases[3].text), std::string::npos);
    // TearDown takes back only the two classes of SetUp, so this one is removed here.
    platform::RegisterBuiltInClass("Test.Failing", nullptr);

    EXPECT_FALSE(Begin("", 4));
    // Cuts the text at its first line break. The usage text that follows is checked in parts.
    EXPECT_EQ(error_.substr(0, error_.find('\r')), "No Application ID Supplied.");
    EXPECT_NE(error_.find("\r\n\r\nAppId = The Application Id to find the settings in Brisvel.ini"
                          "\r\nDatabase = the type of database we create PDB files for.\r\n"
                          "    0- Palm HotSync\r\n"),
              std::string::npos);
    const std::string last = "\r\n    5- ActiveSync";
    // Compares the end of the text, so nothing may follow the last database type.
    EXPECT_EQ(error_.substr(error_.size() - last.size()), last);
}

TEST_F(SyncDriverTest, AModuleThatCannotBeLoadedIsNamedWithTheLoadersReason) {
    const std::string module = dir_ / "modules/gone.so";
    // The class is known through the registry store rather than as a built-in one, which sends its
    // creation to the module loader. The module's path does not exist.
    ASSERT_EQ(platform::RegistryStore::Default().SetText(
                  platform::HKEY_CLASSES_ROOT, "Test.Unloadable\\InprocServer32", "", module),
              0);
    WriteIni("[Unloadable]\r\nClassID=Test.Unloadable\r\n");
    EXPECT_FALSE(Begin("Unloadable"));
    const std::string head = "\r\nTest.Unloadable\r\nModule: " + module +
                             "\r\nReason: Cannot create \"Test.Unloadable\": cannot load module " +
                             module + ": ";
    EXPECT_NE(error_.find(head), std::string::npos) << error_;
    EXPECT_NE(error_.find("No such file"), std::string::npos) << error_;  // the loader's own words
    form_->SyncStop();
    // The log must hold the whole text that the caller got, with the module and the loader's
    // reason.
    EXPECT_NE(LogFile("Unloadable").find("\tSync Failed: " + error_), std::string::npos);
}

TEST_F(SyncDriverTest, ConduitErrorIsReportedAndLogged) {
    // An error the conduit raises itself keeps its own number and source, here 5 and "MyConduit",
    // in the text.
    ScriptConduit::run = [](oSyncInfo&) { Raise(5, "MyConduit", "Bad data"); };
    EXPECT_FALSE(Begin("myapp"));  // the id is found without regard to case
    EXPECT_EQ(error_, "Conduit Error: 5 (MyConduit) Bad data");
    form_->SyncStop();
    std::string log = LogFile("MyApp");  // under the section's spelling
    EXPECT_NE(log.find("\tSync Failed: Conduit Error: 5 (MyConduit) Bad data\r\n"),
              std::string::npos);
    // A conduit that failed is not closed, not even by SyncStop.
    EXPECT_EQ(ScriptConduit::closes, 0);
}

TEST_F(SyncDriverTest, SuccessfulRunDressesTheWindowLogsAndRecordsSyncTimes) {
    // Keeps the run's file system, so that its type and settings can be checked after Begin has
    // returned.
    std::shared_ptr<PDBFileSystem> seen;
    // Runs inside Begin, so the device and folder checks see the state that a real conduit would
    // get.
    ScriptConduit::run = [&](oSyncInfo& info) {
        seen = info.FileSystem();
        for (const char* line : {"one", "two", "three"}) info.UpdateLog(line);
        EXPECT_EQ(info.Device()->DeviceType(), dtPC);
        EXPECT_EQ(info.Device()->DeviceName(), modUserName::CurrentUserName());
        EXPECT_EQ(info.ConduitInfo()->AppFolder(), dir_ / "MyApp");
    };
    std::filesystem::create_directories(dir_ / "MyApp");
    // Type 2 shows up twice below: as dftPocketPC in the file system and as "PC:2" in the first
    // log line. The device is still a dtPC.
    ASSERT_TRUE(Begin("MyApp", 2)) << error_;
    EXPECT_EQ(form_->Caption(), "Script App");
    EXPECT_EQ(form_->lblAuthor.Caption(), "Author: Tess");
    EXPECT_EQ(form_->lblVersion.Caption(), "Ver. 3.2");
    auto pc = std::dynamic_pointer_cast<PDBFileSystemPC>(seen);
    ASSERT_TRUE(pc);
    EXPECT_EQ(pc->DatabaseFor(), dftPocketPC);
    EXPECT_EQ(pc->DatabaseFolder(), dir_ / "MyApp");  // no PCPath: beside the program
    EXPECT_EQ(pc->CreatorId(), "SCRP");
    form_->SyncFinish();
    EXPECT_EQ(ScriptConduit::closes, 1);

    std::string log = LogFile("MyApp");
    std::vector<std::string> lines;
    // Splits at each CR LF and steps over both characters. Text after the last pair would not
    // count as a line.
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(log.substr(at, end - at));
    // Five lines: the start, the conduit's three, and the end. The conduit's lines stand alone,
    // while the driver's own have something and a tab before them.
    ASSERT_EQ(lines.size(), 5u) << log;
    EXPECT_NE(lines[0].find("\tBegin Sync to create files on PC:2"), std::string::npos);
    EXPECT_EQ(lines[1], "one");
    EXPECT_EQ(lines[3], "three");
    EXPECT_NE(lines[4].find("\tSync Finished"), std::string::npos);

    // New objects read the times back from the folders, which shows that they were stored and not
    // just held by the finished run.
    CConduitInfoHost info;
    info.AppFolder(dir_ / "MyApp");
    EXPECT_GT(info.SyncDateTime(), Date(0.0));
    CDeviceHost device;
    // The folder and the name together locate the device's settings, so both are set before the
    // time is asked for.
    device.AppFolder(dir_ / "MyApp");
    device.DeviceName(modUserName::CurrentUserName());
    EXPECT_GT(device.SyncDateTime(), Date(0.0));
    EXPECT_FALSE(gConduitList());  // the run released the list
}

TEST_F(SyncDriverTest, AnAppIdInAnotherCaseRunsWithTheSectionsSpelling) {
    std::shared_ptr<PDBFileSystemPC> pc;
    ScriptConduit::run = [&](oSyncInfo& info) {
        pc = std::dynamic_pointer_cast<PDBFileSystemPC>(info.FileSystem());
        // The script looks at the id from inside the run, where the conduit would use it to build
        // names of its own.
        EXPECT_EQ(info.ConduitInfo()->AppId(), "MyApp");
        EXPECT_EQ(info.ConduitInfo()->AppFolder(), dir_ / "MyApp");
        EXPECT_EQ(info.Device()->StoreFileName(),
                  dir_ / "MyApp/" + modUserName::CurrentUserName() + "/DeviceStore.ini");
        info.UpdateLog("in the run");
    };
    ASSERT_TRUE(Begin("MYAPP")) << error_;
    ASSERT_TRUE(pc);
    EXPECT_EQ(pc->DatabaseFolder(), dir_ / "MyApp");
    // Without a PCPath or a save folder, the databases and their indexes share the application's
    // folder.
    EXPECT_EQ(pc->IndexFolder(), dir_ / "MyApp");
    ASSERT_TRUE(form_->SyncFinish());
    EXPECT_NE(LogFile("MyApp").find("in the run"), std::string::npos);
    // Where file names are case-sensitive, a folder made from the id as typed would be a second
    // one beside MyApp.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "MYAPP"));
}

TEST_F(SyncDriverTest, IconFromAPictureFileOrALibraryAndNoneForAMissingFile) {
    const std::string library = dir_ / "conduit.dll";
    // The first icon is blue and the second red, so the colour drawn later tells which one was
    // taken.
    test::WritePeWithIcons(library, {ui::RGB(0, 0, 255), ui::RGB(255, 0, 0)});
    // A plain name is looked up in the application's folder. After "RES:", in either case, comes a
    // library's path; a library that is not there, or a picture named that way, shows nothing.
    struct Case {
        std::string icon;
        bool shown;
    } cases[] = {{"app.bmp", true},
                 {"missing.bmp", false},
                 {"RES:/opt/tool/conduit.so", false},
                 {"RES:" + library, true},
                 {"res:" + library, true},
                 {"RES:" + dir_ / "MyApp/app.bmp", false}};
    // Tells the simulated window system about a picture at that path. The file itself is not
    // written.
    ui_.PictureFile(dir_ / "MyApp/app.bmp", ui::Picture{2, 2, std::vector<ui::Color>(4, 0xFF), {}});
    for (const Case& c : cases) {
        ScriptConduit::icon = c.icon;
        gConduitList() = std::make_shared<cConduitList>();  // the icon is read at load
        // Empties the box first, or a picture from the case before could pass for this one's.
        form_->imgIcon.Cls();
        ASSERT_TRUE(Begin("MyApp")) << error_;
        // Has to be an ASSERT, as the check below dereferences the picture.
        ASSERT_EQ(form_->imgIcon.Picture() != nullptr, c.shown) << c.icon;
        // A library's first icon, large, fills the 32-pixel box.
        if (c.shown && c.icon.size() > 4 && c.icon[3] == ':') {
            // The middle of the box: blue is the library's first icon, red would be its second.
            EXPECT_EQ(form_->imgIcon.Picture()->At(16, 16), ui::RGB(0, 0, 255)) << c.icon;
        }
        form_->SyncStop();  // the window can carry a second run
    }
}

TEST_F(SyncDriverTest, SaveSwitchMovesOnlyTheDatabases) {
    // Both folders have to exist beforehand, because the driver refuses a run whose named folder
    // is missing.
    std::filesystem::create_directories(dir_ / "out");
    std::filesystem::create_directories(dir_ / "pc");
    form_->SaveFolder(dir_ / "out");
    std::shared_ptr<PDBFileSystemPC> pc;
    ScriptConduit::run = [&](oSyncInfo& info) {
        pc = std::dynamic_pointer_cast<PDBFileSystemPC>(info.FileSystem());
    };
    ASSERT_TRUE(Begin("WithPath")) << error_;
    ASSERT_TRUE(pc);
    // Only the databases follow the save folder. The indexes and the application's folder stay at
    // PCPath.
    EXPECT_EQ(pc->DatabaseFolder(), dir_ / "out");
    EXPECT_EQ(pc->IndexFolder(), dir_ / "pc");
    // Read before SyncFinish, while the run's info is still in place.
    EXPECT_EQ(form_->SyncInfo->ConduitInfo()->AppFolder(), dir_ / "pc");
    form_->SyncFinish();
}

TEST_F(SyncDriverTest, AConduitsOwnPcFolderKeepsTheDevicesSettingsAndSyncTime) {
    // Saved through the run's device, so it must land below PCPath rather than in the home's
    // application folder.
    ScriptConduit::run = [&](oSyncInfo& info) { info.Device()->SaveSettings("Opts", "A", "1"); };
    std::filesystem::create_directories(dir_ / "pc");  // its device folder below is made
    ASSERT_TRUE(Begin("WithPath")) << error_;
    ASSERT_TRUE(form_->SyncFinish());
    // A second device object, given the same folder and name, has nothing but the stored files to
    // answer from.
    CDeviceHost device;
    device.AppFolder(dir_ / "pc");
    device.DeviceName(modUserName::CurrentUserName());
    EXPECT_EQ(device.GetSettings("Opts", "A", ""), "1");
    EXPECT_GT(device.SyncDateTime(), Date(0.0));
}

TEST_F(SyncDriverTest, AMissingFolderIsFoundBeforeTheConduitStarts) {
    test::TempDir::WriteFile(dir_ / "afile", "x");
    const std::string ini = dir_ / "Brisvel.ini";
    // PCPath missing, PCPath naming a file, and a missing save folder. Each text names the folder
    // and the setting it came from, so the user knows which one to correct.
    struct Case {
        std::string pcPath;  // PCPath of [Own], or empty
        std::string save;    // the -Save switch, or empty
        std::string text;
        bool logged;  // a missing PC folder holds no lock, so it writes no log
    } cases[] = {
        {dir_ / "pc", "",
         "The sync cannot start: the folder " + dir_ / "pc" + " (PCPath in [Own] of " + ini +
             ") does not exist; make it, or correct the path, then run again.",
         false},
        {dir_ / "afile", "",
         "The sync cannot start: the folder " + dir_ / "afile" + " (PCPath in [Own] of " + ini +
             ") is not a folder.",
         false},
        {"", dir_ / "no/out",
         "The sync cannot start: the folder " + dir_ / "no/out" +
             " (the -Save switch) does not exist; make it, or correct the path, then run again.",
         true},
    };
    bool ran = false;
    ScriptConduit::run = [&](oSyncInfo&) { ran = true; };
    for (const Case& c : cases) {
        WriteIni("[Own]\r\nClassID=Test.Script\r\nPCPath=" + c.pcPath + "\r\n");
        // The form keeps its save folder between runs, so it is set for every case, also to empty.
        form_->SaveFolder(c.save);
        EXPECT_FALSE(Begin("Own")) << c.text;
        EXPECT_EQ(error_, c.text);
        form_->SyncStop();
        // Built by hand because two of the cases expect no log at all. In the third PCPath is
        // empty, so the run's folder is Own in the home.
        const std::string log = dir_ / "Own/" + modUserName::CurrentUserName() + "/Own.log";
        EXPECT_EQ(std::filesystem::exists(log), c.logged) << c.text;
        if (c.logged) {
            EXPECT_NE(LogFile("Own").find("\tSync Failed: " + c.text), std::string::npos);
        }
    }
    // Checked once after the loop: no case may have reached the conduit.
    EXPECT_FALSE(ran);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "pc"));  // a folder named by the user is not made
    EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
}

// The README's example section, copied as it stands, gives clean values: its PCPath reaches
// the run as written (and, not existing here, is named by the refusal).
TEST_F(SyncDriverTest, TheReadmesIniExampleCanBeCopied) {
    // Three folders up from this source file is the project's root. The sources must still be at
    // the path they were compiled from when the test runs.
    const std::string readme = test::TempDir::ReadFile(
        (std::filesystem::path(__FILE__).parent_path() / "../../../README.md").string());
    const size_t at = readme.find("    [MyApp]\n");
    ASSERT_NE(at, std::string::npos);
    std::string ini;
    // Takes the lines that follow each other with four spaces in front and strips those spaces.
    // The first line without them, such as a blank one, ends the example.
    for (size_t line = at; line < readme.size() && readme.compare(line, 4, "    ") == 0;) {
        const size_t end = readme.find('\n', line);
        ini += readme.substr(line + 4, end - line - 4) + "\r\n";
        line = end + 1;
    }
    WriteIni(ini);
    EXPECT_FALSE(Begin("MyApp"));
    // rfind from position 0 asks whether the text begins this way. A remark or blank after the
    // path in the README would become part of the value and show up before " (PCPath".
    EXPECT_EQ(error_.rfind("The sync cannot start: the folder /where/its/pdb/files/go (PCPath in "
                           "[MyApp] of ",
                           0),
              0u)
        << error_;
}

TEST_F(SyncDriverTest, ARunWhoseDatabasesCannotBeSavedFails) {
    // The -Save folder is there when the run starts, and goes while the conduit works (another
    // program removes it): the database it left for the end of the run cannot be saved.
    const std::string out = dir_ / "out";
    std::filesystem::create_directories(out);
    form_->SaveFolder(out);
    // The database is created while the folder exists, and the folder is removed as the script's
    // last step. The conduit therefore succeeds, and the trouble comes only when the run is
    // finished.
    ScriptConduit::run = [&](oSyncInfo& info) {
        PDBDatabasePtr db;
        ASSERT_TRUE(info.FileSystem()->CreateDatabase(Variant(std::string("Left")), db));
        PDBByteStream bytes;
        int32_t offset = 0, id = 0;
        int16_t category = 0;
        bytes.StringToByte("x", offset);
        auto attributes = static_cast<eRecordAttribute>(0);
        // Index -1 adds a new record, which gives the database something to save.
        db->Update(-1, id, category, attributes, bytes);
        std::filesystem::remove_all(out);
    };
    // Begin still succeeds, so a caller has to look at the result of SyncFinish as well.
    ASSERT_TRUE(Begin("MyApp")) << error_;
    std::string text;
    EXPECT_FALSE(form_->SyncFinish(text));
    // The text must name the database that was lost, here "Left".
    EXPECT_NE(text.find("Left"), std::string::npos) << text;
    std::string log = LogFile("MyApp");
    // The log lies in the application's folder, not in the removed one, so the failure can still
    // be written.
    EXPECT_NE(log.find("\tSync Failed: Save Error: "), std::string::npos) << log;
    EXPECT_EQ(log.find("Sync Finished"), std::string::npos) << log;
    CConduitInfoHost info;
    info.AppFolder(dir_ / "MyApp");
    EXPECT_EQ(info.SyncDateTime(), Date(0.0));  // the next run sees every change again
}

TEST_F(SyncDriverTest, ASecondRunOfTheSameConduitAndDeviceIsRefused) {
    WriteIni("[Brisvel]\r\nRunWait=0\r\n[MyApp]\r\nClassID=Test.Script\r\n");
    const std::string device = dir_ / "MyApp" + "/" + modUserName::CurrentUserName();
    // The lock file lies in the device's folder, so the folder has to exist before the lock can be
    // opened.
    std::filesystem::create_directories(device);
    // The test plays the other sync by holding the lock that a run takes for this conduit and
    // device.
    FileLock other = FileLock::Open(device + "/Sync.lock", FileLock::kExclusive, true);
    bool ran = false;
    ScriptConduit::run = [&](oSyncInfo&) { ran = true; };
    EXPECT_FALSE(Begin("MyApp"));
    EXPECT_EQ(error_, "Another sync of 'MyApp' with the device '" + modUserName::CurrentUserName() +
                          "' is in progress; try again when it has finished.");
    EXPECT_FALSE(ran);
    EXPECT_FALSE(std::filesystem::exists(device + "/MyApp.log"));  // the other run's log is its own
    form_->SyncStop();
    // With the lock free, the same id on the same window runs, which shows that the lock alone
    // caused the refusal.
    other.Release();
    WriteIni("[Brisvel]\r\nRunWait=0\r\n[MyApp]\r\nClassID=Test.Script\r\n");
    EXPECT_TRUE(Begin("MyApp")) << error_;
    EXPECT_TRUE(ran);
    form_->SyncFinish();
}

TEST_F(SyncDriverTest, WhateverAConduitThrowsIsReportedWithItsName) {
    // Neither exception has a number or source of its own, so 1001 and the class id stand in. The
    // int has no text either and gets a fixed one; the runtime_error gives its "boom".
    const std::pair<std::function<void(oSyncInfo&)>, std::string> cases[] = {
        {[](oSyncInfo&) { throw 42; },
         "Conduit Error: 1001 (Test.Script) the conduit failed with an exception that is not an "
         "error"},
        {[](oSyncInfo&) { throw std::runtime_error("boom"); },
         "Conduit Error: 1001 (Test.Script) boom"},
    };
    for (const auto& [run, text] : cases) {
        ScriptConduit::run = run;
        // Starts each case with a newly loaded list, so nothing is carried over from the conduit
        // that just threw.
        gConduitList() = std::make_shared<cConduitList>();
        EXPECT_FALSE(Begin("MyApp"));
        EXPECT_EQ(error_, text);
        form_->SyncStop();
    }
}

TEST_F(SyncDriverTest, ABrisvelIniThatCannotBeReadIsNotTakenForAnEmptyOne) {
    // A folder in place of the file exists but cannot be read as one. Unlike a file without read
    // permission, this also fails for a user with full rights.
    std::filesystem::remove(dir_ / "Brisvel.ini");
    std::filesystem::create_directory(dir_ / "Brisvel.ini");
    gConduitList() = std::make_shared<cConduitList>();
    EXPECT_FALSE(Begin("MyApp"));
    // The id is good, yet the text must speak of the ini. Had the file been taken for empty,
    // "MyApp" would be reported as not registered.
    EXPECT_EQ(error_.rfind("Brisvel.ini cannot be read: ", 0), 0u) << error_;
    EXPECT_NE(error_.find(dir_ / "Brisvel.ini"), std::string::npos) << error_;
}

TEST_F(SyncDriverTest, AnApplicationIdNeverLeavesTheHome) {
    // Both ids are real sections, so the driver accepts them and has to turn them into folder
    // names that stay in the home.
    WriteIni("[..]\r\nClassID=Test.Script\r\n[a/../../b]\r\nClassID=Test.Script\r\n");
    for (const char* id : {"..", "a/../../b"}) {
        std::string folder;
        ScriptConduit::run = [&](oSyncInfo& info) { folder = info.ConduitInfo()->AppFolder(); };
        gConduitList() = std::make_shared<cConduitList>();
        // The run is expected to succeed: such an id is given a harmless folder, not refused.
        ASSERT_TRUE(Begin(id)) << error_;
        // Both checks are needed. Joined as it stands, ".." would give home/.., whose parent_path
        // is still the home, and only the file name shows it. "a/../../b" would end in a plain
        // "b", and only the parent shows it.
        EXPECT_EQ(std::filesystem::path(folder).parent_path(), dir_.Path()) << folder;
        EXPECT_NE(std::filesystem::path(folder).filename(), "..");
        form_->SyncFinish();
    }
}

}  // namespace
}  // namespace brisvel
