// The setup window's form object over a Brisvel home of its own, with built-in test conduits and
// HotSync and ActiveSync installed (or not) in the home's registry store: the grid and its
// icons, the menu states after the load and a right-click, the commands with their messages,
// silent mode and the public operations, guest-only mode, the sync and editor commands.
#include "setup/frmSetup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "activesync/cActiveSync.h"
#include "brisvel/ISyncNotify.h"
#include "pdsync/PDConduitManager.h"
#include "platform/com/CreateObject.h"
#include "platform/paths/Paths.h"
#include "platform/registry/RegistryStore.h"
#include "registry/cConduitList.h"
#include "setup/frmAbout.h"
#include "support/PdbTestFiles.h"
#include "support/PeIconFile.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "sync/RunState.h"

namespace brisvel {
namespace {

// Both messages are compared whole when shown in a box, but as the start of the text after "AppId:
// " in silent mode, where the cause follows.
constexpr const char* kHotSyncFailed = "Make sure Palm COM Conduit is installed.";
constexpr const char* kActiveSyncFailed =
    "Unable to Install Conduit for ActiveSync.  Verify you write permissions to the registery "
    "for HKEY_LOCAL_MACHINE";

// A built-in conduit answering what the test chose; it counts its configuration screens.
class TestConduit : public ISyncNotify {
  public:
    // Static because the conduits are made by a registered factory and the test holds no pointer
    // to them; the fixture sets it back to 0 for each test.
    static inline int configured = 0;
    explicit TestConduit(std::map<eConduitType, std::string> answers)
        : answers_(std::move(answers)) {}
    void BeginSynchronize(const std::shared_ptr<oSyncInfo>&) override {}
    std::string GetConduitInfo(eConduitType infoType) override {
        // A question without an answer raises an error and does not return "", which is how a
        // conduit without an icon behaves here.
        if (answers_.count(infoType) == 0) Raise(errInvalidCall, "TestConduit");
        return answers_[infoType];
    }
    void ConfigureConduit() override { ++configured; }
    void SynchronizeClose() override {}

  private:
    std::map<eConduitType, std::string> answers_;
};

// It can be created but does not implement ISyncNotify, so it differs from a class whose creation
// fails.
class NotAConduit : public Object {};

// One section of Brisvel.ini and the answers of its class. Four values leave both packages at
// their defaults; a fifth or sixth value of "" writes an empty install key.
struct Conduit {
    std::string AppId, ClassId, Creator, Icon, PalmInstall = "App.prc", PPCInstall = "App.cab";
};

// Every test gets its own home, registry store and scripted services, with both sync managers
// installed. A test that needs one missing uninstalls it before Load, so the window finds it
// absent from the start.
class SetupWindow : public ::testing::Test {
  protected:
    SetupWindow() {
        InstallActiveSync();
        registry_.Install("/usr/bin/brisvel-hotsync");
        // Load does not register this class, so it is done once here and undone in the destructor.
        platform::RegisterBuiltInClass("Test.NoConduit",
                                       [] { return std::make_shared<NotAConduit>(); });
        TestConduit::configured = 0;
    }
    ~SetupWindow() override {
        // The form goes before the list it works on, and both go before the class registrations.
        // The list and the classes are global, so anything left would reach the next test.
        form_.reset();
        gConduitList().reset();
        for (const std::string& name : classes_) platform::RegisterBuiltInClass(name, nullptr);
        platform::RegisterBuiltInClass("Test.NoConduit", nullptr);
    }

    platform::RegistryStore Store() const { return platform::RegistryStore(home_ / "registry"); }
    void InstallActiveSync() {
        ASSERT_EQ(Store().SetText(platform::HKEY_LOCAL_MACHINE, cActiveSync::kAppManagerKey, "",
                                  "/usr/bin/brisvel-ceappmgr"),
                  0);
    }
    void UninstallActiveSync() {
        ASSERT_EQ(Store().DeleteKey(platform::HKEY_LOCAL_MACHINE, cActiveSync::kAppManagerKey), 0);
    }

    // Writes Brisvel.ini with the conduits (each class registered unless it is Test.*Gone or
    // Test.NoConduit) and loads the window over it.
    void Load(const std::vector<Conduit>& conduits) {
        std::string ini;
        for (const Conduit& c : conduits) {
            // The section name is the AppId, which is also the text expected in the grid's first
            // text column.
            ini += "[" + c.AppId + "]\r\nClassID=" + c.ClassId +
                   "\r\nPalmInstall=" + c.PalmInstall + "\r\nPPCInstall=" + c.PPCInstall + "\r\n";
            // The section stays in the file but no class stands behind a "Gone" id, so creating
            // that conduit fails.
            if (c.ClassId.find("Gone") != std::string::npos || c.ClassId == "Test.NoConduit")
                continue;
            std::map<eConduitType, std::string> answers = {
                {ctAuthor, "Ann"}, {ctApplicationName, c.AppId + " App"}, {ctVersion, "1.0"}};
            // The creator id is answered even when it is empty, so "NoId" replies with "" and
            // raises no error; the icon below is left unanswered instead.
            answers[ctCreatorID] = c.Creator;
            if (!c.Icon.empty()) answers[ctIcon] = c.Icon;
            platform::RegisterBuiltInClass(
                c.ClassId, [answers] { return std::make_shared<TestConduit>(answers); });
            classes_.push_back(c.ClassId);
        }
        // The file has to be written before the list and the form are made over it. A second Load
        // in one test replaces both, and the new form starts outside silent mode.
        test::TempDir::WriteFile(home_ / "Brisvel.ini", ini);
        gConduitList() = std::make_shared<cConduitList>();
        form_ = std::make_unique<frmSetup>();
        form_->Load();
    }
    // A right-click on row, chosen with the left button first; then the item chosen (or none).
    void RightClick(int32_t row, const std::string& choose = "") {
        // Setting the row stands in for the left click: the popup's items act on the grid's
        // current row, not on the mouse position passed below.
        form_->grdConduit.Row(row);
        // The choice must be queued first, because the popup opens and is answered inside the
        // MouseUp call.
        if (!choose.empty()) ui_.ChooseNext(choose);
        form_->grdConduit_MouseUp(2, 0, 10, 10);
    }
    static bool HotSyncRegistered(int32_t creator) {
        // A manager made for each call lists what is registered now, independent of the form's own
        // objects.
        for (const pdsync::PDConduitInfo& info : pdsync::PDConduitManager().Conduits())
            if (info.CreatorID() == creator) return true;
        return false;
    }
    // Makes the lock of HKEY_LOCAL_MACHINE impossible to take: ActiveSync reads, writes fail.
    void BlockMachineRoot() const {
        const std::string lock = home_ / "registry/HKEY_LOCAL_MACHINE.lock";
        // Earlier writes may have left a lock here. A folder with something inside is put in its
        // place, which cannot be opened as a lock file or simply deleted as one.
        std::filesystem::remove_all(lock);
        std::filesystem::create_directories(lock + "/x");
    }
    bool ActiveSyncRegistered(const std::string& appId) const {
        return cActiveSync().IsConduitInstalled(appId);
    }
    std::vector<std::string> Prompts() const {
        std::vector<std::string> prompts;
        for (const auto& box : ui_.MessageBoxes()) prompts.push_back(box.Prompt);
        return prompts;
    }

    // Declared first and so destroyed last: the members below work on files in this folder or on
    // the environment variable that names it.
    test::TempDir home_;
    test::ScopedEnv env_{"BRISVEL_HOME", home_.Path()};
    ui::ScriptedUi ui_;
    ui::ScopedUiServices uiScope_{ui_};
    pdsync::HotSyncRegistry registry_;
    std::vector<std::string> classes_;
    std::unique_ptr<frmSetup> form_;
};

// The four characters are packed with the first in the highest byte: 'm' is 0x6D, 'e' 0x65, 'm'
// 0x6D and 'o' 0x6F.
constexpr int32_t kMemo = 0x6D656D6F;  // 'memo'
constexpr int32_t kTodo = 0x746F646F;  // 'todo'

TEST_F(SetupWindow, LoadLaysOutTheGridAndMenus) {
    Load({});
    EXPECT_EQ(form_->Caption(), "Brisvel Setup");
    ASSERT_EQ(form_->grdConduit.Rows(), 1);  // an empty Brisvel.ini: the header only
    ASSERT_EQ(form_->grdConduit.Cols(), 5);
    const char* headers[] = {"", "AppId", "Author", "Description", "Version"};
    // The icon column is as wide as a row is high, which makes its cells square. The description
    // column takes the grid's width less 4100, of which the three fixed text columns use 4000.
    const int32_t widths[] = {form_->grdConduit.RowHeight(0), 1000, 2000,
                              form_->grdConduit.Width() - 4100, 1000};
    for (int32_t col = 0; col < 5; ++col) {
        EXPECT_EQ(form_->grdConduit.TextMatrix(0, col), headers[col]);
        EXPECT_EQ(form_->grdConduit.ColWidth(col), widths[col]) << col;
    }
    EXPECT_FALSE(form_->mnuRightClick.Visible());
    EXPECT_FALSE(form_->Picture1.Visible());
    // Walking over all controls also covers menu items added later; with both managers installed,
    // none but the popup's parent may start hidden or disabled.
    for (ui::Control* control : form_->Controls())
        if (auto* menu = dynamic_cast<ui::Menu*>(control); menu && menu != &form_->mnuRightClick) {
            EXPECT_TRUE(menu->Visible()) << menu->Name();
            EXPECT_TRUE(menu->Enabled()) << menu->Name();
        }
    EXPECT_EQ(form_->mnuFileExit.Caption(), "E&xit");
    EXPECT_EQ(form_->mnuRightClickConduit.Items().size(), 7u);
}

// Rows in file order; picture icons drawn at the row's height, "res:" in lower case taken as a
// library's first icon; a missing picture, a missing library and a conduit that cannot be
// created leave their rows without one.
TEST_F(SetupWindow, RowsHoldTheConduitsAndTheirIcons) {
    ui::Picture big;
    big.Width = big.Height = 32;
    // Plain blue, so that a pixel tells this picture apart from the red and green icons of the
    // library.
    big.Pixels.assign(32 * 32, ui::RGB(0, 0, 255));
    ui_.PictureFile("/icons/a.bmp", big);
    const std::string library = home_ / "icons.dll";
    test::WritePeWithIcons(library, {ui::RGB(255, 0, 0), ui::RGB(0, 255, 0)});
    ui_.PictureFile("res:" + library, big);  // what a missed prefix would show
    Load({{"A", "Test.A", "aaaa", "/icons/a.bmp"},
          {"B", "Test.B", "bbbb", "/icons/missing.bmp"},
          {"C", "Test.C", "cccc", "res:" + library},
          {"D", "Test.D", "dddd", "RES:" + home_ / "missing.dll"},
          {"E", "Test.Gone", "", ""}});
    const ui::Grid& grid = form_->grdConduit;
    ASSERT_EQ(grid.Rows(), 6);
    // Indexed by grid row, so the first entry stands for the header and is not checked.
    const bool iconed[] = {false, true, false, true, false, false};
    for (int32_t row = 1; row < 6; ++row) {
        EXPECT_EQ(grid.CellPictureAt(row, 0) != nullptr, iconed[row]) << row;
        EXPECT_EQ(grid.TextMatrix(row, 1), std::string(1, static_cast<char>('A' + row - 1)));
    }
    EXPECT_EQ(grid.TextMatrix(1, 2), "Ann");
    EXPECT_EQ(grid.TextMatrix(1, 3), "A App");
    EXPECT_EQ(grid.TextMatrix(1, 4), "1.0");
    EXPECT_EQ(grid.TextMatrix(5, 3), "No Longer Compatible");
    // Row heights are in twips and pictures in pixels, so the height is divided before the two are
    // compared.
    const int32_t side = grid.RowHeight(1) / ui::kTwipsPerPixel;
    for (int32_t row : {1, 3}) {
        const auto& picture = grid.CellPictureAt(row, 0);
        ASSERT_TRUE(picture && picture->Width == side && picture->Height == side) << row;
    }
    // A pixel inside the picture shows that the image itself was drawn at the new size, not just
    // an empty picture of the right size.
    EXPECT_EQ(grid.CellPictureAt(1, 0)->At(5, 5), ui::RGB(0, 0, 255));
    EXPECT_EQ(grid.CellPictureAt(3, 0)->At(5, 5), ui::RGB(255, 0, 0));  // the first icon
    EXPECT_EQ(grid.Row(), 3);  // the last row that got an icon
}

TEST_F(SetupWindow, WithoutActiveSyncItsItemsAreHiddenAndInstallAllDoesHotSyncOnly) {
    // This comes before Load, which sets the menus by the managers it finds.
    UninstallActiveSync();
    Load({{"Memos", "Test.Memo", "memo", ""}});
    for (ui::Menu* item :
         {&form_->mnuRightClickConduitInstallPPC, &form_->mnuRightClickConduitUninstallPPC})
        EXPECT_FALSE(item->Visible() || item->Enabled()) << item->Name();
    EXPECT_FALSE(form_->mnuRightClickApplicaitonPPC.Visible());
    EXPECT_FALSE(form_->mnuRightClickSyncPPC.Visible());
    EXPECT_FALSE(form_->mnuToolsPPCGuest.Enabled());
    RightClick(1, "mnuRightClickConduitInstallAll");
    EXPECT_TRUE(HotSyncRegistered(kMemo));
    EXPECT_FALSE(ActiveSyncRegistered("Memos"));
    // Install All passes over a missing ActiveSync without a word; a missing HotSync, in the next
    // test, does give a message.
    EXPECT_TRUE(ui_.MessageBoxes().empty()) << testing::PrintToString(Prompts());
    EXPECT_EQ(ui_.CountOf("popup frmSetup mnuRightClick"), 1);
}

TEST_F(SetupWindow, WithoutHotSyncInstallAllRunsTheHiddenItemAndSaysSo) {
    registry_.Uninstall();
    Load({{"Memos", "Test.Memo", "memo", ""}});
    for (ui::Menu* item :
         {&form_->mnuRightClickConduitInstallPalm, &form_->mnuRightClickConduitUninstallPalm,
          &form_->mnuRightClickApplicaitonPalm})
        EXPECT_FALSE(item->Visible()) << item->Name();
    RightClick(1, "mnuRightClickConduitInstallAll");
    // Hidden but still enabled, so Install All runs this item too and its failure produces the box
    // checked below.
    EXPECT_TRUE(form_->mnuRightClickConduitInstallPalm.Enabled());
    EXPECT_TRUE(ActiveSyncRegistered("Memos"));
    ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui_.MessageBoxes()[0].Prompt, kHotSyncFailed);
    EXPECT_EQ(ui_.MessageBoxes()[0].Icon, ui::vbInformation);
    EXPECT_EQ(ui_.MessageBoxes()[0].Title, "Brisvel");
}

// The items a right-click leaves enabled, for registrations made before and for install keys
// left empty; a conduit that cannot be created (or is no conduit) disables both packages.
TEST_F(SetupWindow, RightClickSetsTheItemsForTheCurrentConduit) {
    Load({{"Memos", "Test.Memo", "memo", "", "", "App.cab"},
          {"Todo", "Test.Todo", "todo", "", "App.prc", ""},
          {"Gone", "Test.Gone", "", ""},
          {"Plain", "Test.NoConduit", "", ""}});
    // The registrations are made outside the form and after its load, so the right-click itself
    // has to look them up.
    ASSERT_TRUE(cActiveSync().InstallConduit("Memos"));
    cHotSync todo;
    // HotSync registers by creator id, so the id is set before the conduit is installed.
    todo.CreatorId("todo");
    ASSERT_TRUE(todo.InstallConduit("Todo"));
    // Row 1 is registered with ActiveSync alone, so Install All stays enabled for the HotSync half
    // still to do. The order of the rows matters: rows 3 and 4 expect the HotSync items as row 2
    // left them, with install off and uninstall on.
    struct {
        int32_t row;
        bool installPPC, uninstallPPC, installPalm, uninstallPalm, appPPC, appPalm, installAll;
    } cases[] = {
        {1, false, true, true, false, true, false, true},
        {2, true, false, false, true, false, true, true},
        {3, true, false, false, true, false, false, true},  // HotSync items as they were
        {4, true, false, false, true, false, false, true},
    };
    for (const auto& c : cases) {
        RightClick(c.row);
        const frmSetup& f = *form_;
        EXPECT_EQ(f.mnuRightClickConduitInstallPPC.Enabled(), c.installPPC) << c.row;
        EXPECT_EQ(f.mnuRightClickConduitUninstallPPC.Enabled(), c.uninstallPPC) << c.row;
        EXPECT_EQ(f.mnuRightClickConduitInstallPalm.Enabled(), c.installPalm) << c.row;
        EXPECT_EQ(f.mnuRightClickConduitUninstallPalm.Enabled(), c.uninstallPalm) << c.row;
        EXPECT_EQ(f.mnuRightClickApplicaitonPPC.Enabled(), c.appPPC) << c.row;
        EXPECT_EQ(f.mnuRightClickApplicaitonPalm.Enabled(), c.appPalm) << c.row;
        EXPECT_EQ(f.mnuRightClickConduitInstallAll.Enabled(), c.installAll) << c.row;
        EXPECT_TRUE(f.mnuRightClickConduitUnInstallAll.Enabled()) << c.row;
    }
    form_->grdConduit_MouseUp(1, 0, 0, 0);  // the left button shows nothing
    // Four popups for the four rows; the left click above would have made it five.
    EXPECT_EQ(ui_.CountOf("popup frmSetup mnuRightClick"), 4);
    EXPECT_TRUE(ui_.MessageBoxes().empty());
}

TEST_F(SetupWindow, UninstallAllRemovesBothRegistrations) {
    Load({{"Memos", "Test.Memo", "memo", ""}});
    RightClick(1, "mnuRightClickConduitInstallAll");
    ASSERT_TRUE(HotSyncRegistered(kMemo) && ActiveSyncRegistered("Memos"));
    // This right-click chooses nothing; it has the items set again, now that both registrations
    // exist.
    RightClick(1);
    EXPECT_FALSE(form_->mnuRightClickConduitInstallAll.Enabled());
    ui_.ChooseNext("mnuRightClickConduitUnInstallAll");
    RightClick(1);
    EXPECT_FALSE(HotSyncRegistered(kMemo) || ActiveSyncRegistered("Memos"));
    EXPECT_TRUE(ui_.MessageBoxes().empty());
}

// The public operations: "" acts on every row, an AppId only on the row of exactly that id;
// each conduit registers with HotSync under its own creator id although no right-click took
// place.
TEST_F(SetupWindow, PublicOperationsMatchTheAppIdExactly) {
    Load({{"MyApp", "Test.Memo", "memo", ""}, {"Todo", "Test.Todo", "todo", ""}});
    // The id differs from "MyApp" in case alone and must match no row, yet the call still turns
    // silent mode on.
    form_->InstallConduit("myapp");
    EXPECT_TRUE(form_->Silent());
    EXPECT_FALSE(HotSyncRegistered(kMemo) || ActiveSyncRegistered("MyApp"));
    EXPECT_TRUE(form_->SilentDone().empty());

    form_->InstallConduit("");
    for (auto [creator, appId] : {std::pair{kMemo, "MyApp"}, std::pair{kTodo, "Todo"}}) {
        EXPECT_TRUE(HotSyncRegistered(creator)) << appId;
        EXPECT_TRUE(ActiveSyncRegistered(appId)) << appId;
        // The title ties each creator id to its own conduit; had both been registered under one id
        // or one name, this would fail.
        EXPECT_EQ(pdsync::PDConduitManager().GetConduitInfo(creator)->Title(),
                  std::string(appId) + " App");
    }
    // ActiveSync is served first, so its line for the first row heads the list.
    EXPECT_EQ(form_->SilentDone().front(), "MyApp: registered with ActiveSync");
    EXPECT_TRUE(form_->SilentFailures().empty()) << testing::PrintToString(form_->SilentFailures());

    form_->UninstallConduit("Todo");
    EXPECT_FALSE(HotSyncRegistered(kTodo) || ActiveSyncRegistered("Todo"));
    EXPECT_TRUE(HotSyncRegistered(kMemo) && ActiveSyncRegistered("MyApp"));
    EXPECT_TRUE(ui_.MessageBoxes().empty());
}

// Silent mode shows no box; each failure is kept with its AppId, with what went wrong.
TEST_F(SetupWindow, SilentFailuresAreCollectedNotShown) {
    Load({{"Memos", "Test.Memo", "memo", ""},
          {"NoId", "Test.NoId", "", ""},
          {"Gone", "Test.Gone", "", ""}});
    // Blocked only after Load, since the fixture itself has to write below this root to install
    // ActiveSync.
    BlockMachineRoot();
    form_->InstallConduit("");
    EXPECT_TRUE(ui_.MessageBoxes().empty()) << testing::PrintToString(Prompts());
    const std::vector<std::string>& failures = form_->SilentFailures();
    // Three ActiveSync failures, one per row, and two from HotSync, for NoId and Gone. Memos adds
    // no HotSync failure, as its registration there succeeds.
    ASSERT_EQ(failures.size(), 5u) << testing::PrintToString(failures);
    const std::string noCreator = std::string(kHotSyncFailed) + " the conduit gives no creator id";
    const std::string notMade = std::string(kHotSyncFailed) + " the conduit cannot be created";
    const std::string expected[] = {std::string("Memos: ") + kActiveSyncFailed,
                                    std::string("NoId: ") + kActiveSyncFailed, "NoId: " + noCreator,
                                    std::string("Gone: ") + kActiveSyncFailed, "Gone: " + notMade};
    // A search from the end limited to position 0 is a test for a prefix, which leaves the detail
    // after the message free.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(failures[i].rfind(expected[i], 0), 0u) << failures[i];
    EXPECT_TRUE(HotSyncRegistered(kMemo));

    // Outside silent mode the same failure is a box with the information icon.
    std::filesystem::remove_all(home_ / "registry/HKEY_LOCAL_MACHINE.lock");
    Load({{"Memos", "Test.Memo", "memo", ""}});
    BlockMachineRoot();
    RightClick(1, "mnuRightClickConduitInstallPPC");
    ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui_.MessageBoxes()[0].Prompt, kActiveSyncFailed);
    EXPECT_EQ(ui_.MessageBoxes()[0].Icon, ui::vbInformation);
}

TEST_F(SetupWindow, ApplicationInstallFailuresAndRaisedErrorsAreSaid) {
    registry_.Uninstall();
    const pdbtest::Bytes pdb = pdbtest::Build({});
    // The package lies in a folder named after the AppId in the home, which is where the relative
    // name App.pdb is looked for.
    test::TempDir::WriteFile(home_ / "Memos/App.pdb", std::string(pdb.begin(), pdb.end()));
    Load({{"Memos", "Test.Memo", "memo", "", "App.pdb", ""}});
    form_->grdConduit.Row(1);
    // The handlers are called directly, as a right-click would have disabled the item for the
    // package that is not named.
    form_->mnuRightClickApplicaitonPPC_Click();   // no package named
    form_->mnuRightClickApplicaitonPalm_Click();  // HotSync is not installed: raised
    ASSERT_EQ(ui_.MessageBoxes().size(), 2u) << testing::PrintToString(Prompts());
    EXPECT_EQ(ui_.MessageBoxes()[0].Prompt, "Unable to install Pocket PC Application");
    EXPECT_EQ(ui_.MessageBoxes()[0].Icon, ui::vbNoIcon);
    // The raised error reaches the user as a box and does not leave the handler; its text need
    // only mention HotSync.
    EXPECT_NE(ui_.MessageBoxes()[1].Prompt.find("HotSync"), std::string::npos);

    // From the command line packages not named, or of a manager not installed, are left out.
    form_->InstallApplication("");
    EXPECT_TRUE(form_->SilentFailures().empty()) << testing::PrintToString(form_->SilentFailures());
    // One line, about the Palm package: the Pocket PC package is not named at all and so is not
    // even reported.
    EXPECT_EQ(
        form_->SilentDone(),
        std::vector<std::string>{"Memos: HotSync is not installed: the Palm package is left out"});
}

TEST_F(SetupWindow, TwoGuestModeClicksLeaveTheModeAsItWas) {
    Load({});
    EXPECT_FALSE(form_->mnuToolsPPCGuest.Checked());
    form_->mnuToolsPPCGuest.Click();
    EXPECT_TRUE(form_->mnuToolsPPCGuest.Checked());
    // The check mark and the mode kept by ActiveSync are tested together, read through a new
    // object, so the click must have changed more than the menu.
    EXPECT_TRUE(cActiveSync().GuestMode());
    form_->mnuToolsPPCGuest.Click();
    EXPECT_FALSE(form_->mnuToolsPPCGuest.Checked());
    EXPECT_FALSE(cActiveSync().GuestMode());
}

TEST_F(SetupWindow, SyncItemsStartThisProgramWithAnArgumentList) {
    Load({{"MY APP", "Test.Memo", "memo", ""}});
    std::vector<std::vector<std::string>> started;
    bool starts = true;
    // Takes the place of starting a program: it records the arguments and returns starts. Both are
    // captured by reference, so setting starts to false later makes the next start fail.
    form_->StartProgramWith([&](const std::vector<std::string>& arguments) {
        started.push_back(arguments);
        return starts;
    });
    RightClick(1, "mnuRightClickSyncPC");
    RightClick(1, "mnuRightClickSyncPPC");
    const std::string self = platform::ExecutablePath();
    ASSERT_EQ(started.size(), 2u);
    // The blank in "MY APP" stays inside one argument, with no quotes added. The two items differ
    // in the last argument alone, 4 for mnuRightClickSyncPC and 5 for mnuRightClickSyncPPC.
    EXPECT_EQ(started[0], (std::vector<std::string>{self, "-AppId", "MY APP", "-Database", "4"}));
    EXPECT_EQ(started[1], (std::vector<std::string>{self, "-AppId", "MY APP", "-Database", "5"}));
    EXPECT_TRUE(ui_.MessageBoxes().empty());
    starts = false;
    RightClick(1, "mnuRightClickSyncPC");
    ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
    EXPECT_NE(ui_.MessageBoxes()[0].Prompt.find("Unable to start the sync of MY APP"),
              std::string::npos);
}

TEST_F(SetupWindow, PropertiesConfigureTheConduitOrSayItCannotStart) {
    Load({{"Memos", "Test.Memo", "memo", ""}, {"Gone", "Test.Gone", "", ""}});
    RightClick(1, "mnuRightClickProperties");
    form_->grdConduit_DblClick();
    // One from the Properties item and one from the double-click, which both lead to the conduit's
    // own screen.
    EXPECT_EQ(TestConduit::configured, 2);
    form_->grdConduit.Row(2);
    form_->grdConduit_DblClick();
    ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui_.MessageBoxes()[0].Prompt,
              "Unable to start the ActiveX Component Test.Gone.  Make sure your DLL is registered "
              "correctly.");
    EXPECT_EQ(ui_.MessageBoxes()[0].Buttons, ui::vbOKOnly);
}

// The editor of $VISUAL, split into words, gets the file as one argument (its folder has a
// blank); the grid shows the edited file afterwards. An editor that cannot start is named.
TEST_F(SetupWindow, EditIniRunsTheUsersEditorAndReloads) {
    const std::string home = home_ / "my home";
    std::filesystem::create_directories(home);
    // This covers the fixture's BRISVEL_HOME, so the form and the list work in the folder with the
    // blank.
    test::ScopedEnv homeEnv("BRISVEL_HOME", home);
    // The script lies outside "my home", because $VISUAL is split at blanks and its path must stay
    // one word.
    const std::string script = home_ / "editor.sh";
    // In the script $1 is "--wait" and $2 the file's path. It appends one section to the file and
    // writes $1 to a second file beside it, so a path broken at its blank would put both in the
    // wrong place.
    test::TempDir::WriteFile(script,
                             "printf '[Added]\\r\\nClassID=Test.Gone\\r\\n' >> \"$2\"\n"
                             "echo \"$1\" > \"$2.flag\"\n");
    // Naming /bin/sh as the program means the script needs no execute bit and gives a command of
    // several words to split.
    test::ScopedEnv visual("VISUAL", "/bin/sh " + script + " --wait");
    Load({});
    form_->mnuToolsEditIni.Click();
    ASSERT_TRUE(ui_.MessageBoxes().empty()) << testing::PrintToString(Prompts());
    EXPECT_EQ(test::TempDir::ReadFile(home + "/Brisvel.ini.flag"), "--wait\n");
    // The header and the added row are there as soon as Click returns, so the form waited for the
    // editor before it read the file again.
    ASSERT_EQ(form_->grdConduit.Rows(), 2);
    EXPECT_EQ(form_->grdConduit.TextMatrix(1, 1), "Added");
    EXPECT_EQ(gConduitList()->Count(), 1);

    test::ScopedEnv missing("VISUAL", "/no/such/editor -f");
    form_->mnuToolsEditIni.Click();
    ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
    EXPECT_NE(ui_.MessageBoxes()[0].Prompt.find("/no/such/editor"), std::string::npos)
        << ui_.MessageBoxes()[0].Prompt;
    // An editor that fails to start leaves the grid as it was.
    EXPECT_EQ(form_->grdConduit.Rows(), 2);
}

// Without $VISUAL and $EDITOR the desktop's opener starts the editor and returns at once: the
// window follows the file for the edit's time-out and shows each change, then lets it go.
TEST_F(SetupWindow, AfterTheDesktopsOpenerEachChangeOfTheFileReloadsTheGrid) {
    const std::string bin = home_ / "bin";
    std::filesystem::create_directories(bin);
    test::TempDir::WriteFile(bin + "/xdg-open", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // The folder is put in front of the search path, so this script is found before an xdg-open of
    // the system.
    test::ScopedEnv path("PATH", bin + ":" + std::getenv("PATH"));
    // Without a value the variable is taken out of the environment; both must be unset for the
    // opener to be used.
    test::ScopedEnv visual("VISUAL");
    test::ScopedEnv editor("EDITOR");
    Load({});
    form_->mnuToolsEditIni.Click();
    ASSERT_TRUE(ui_.MessageBoxes().empty()) << testing::PrintToString(Prompts());
    EXPECT_EQ(form_->grdConduit.Rows(), 1);
    const std::string ini = gConduitList()->FileName();
    test::TempDir::WriteFile(ini, "[Later]\r\nClassID=Test.Gone\r\n");
    // The scripted clock moves on by one second without any real waiting, enough for the watch
    // timer to notice the new file.
    ui_.Advance(1000);
    ASSERT_EQ(form_->grdConduit.Rows(), 2);
    EXPECT_EQ(form_->grdConduit.TextMatrix(1, 1), "Later");
    // 1800 * 1000 ms is 30 minutes, which takes the clock past the edit's time-out and stops the
    // timer.
    ui_.Advance(1800 * 1000);
    EXPECT_FALSE(form_->tmrIniWatch.Enabled());
    // An empty file would bring the grid down to its header, so two rows afterwards prove that the
    // change was not read.
    test::TempDir::WriteFile(ini, "");
    ui_.Advance(5000);
    EXPECT_EQ(form_->grdConduit.Rows(), 2);  // no longer followed
}

TEST_F(SetupWindow, AboutAndExit) {
    Load({});
    form_->Show();
    form_->mnuHelpAbout.Click();
    ASSERT_NE(form_->About(), nullptr);
    EXPECT_TRUE(form_->About()->Visible());
    form_->mnuFileExit.Click();
    // Exit unloads the window, but the object lives on in form_, so it can still be asked.
    EXPECT_FALSE(form_->Loaded());
}

}  // namespace
}  // namespace brisvel
