// cHotSync over the registry store of a temporary home: the registration with HotSync installed
// and not, a registration another client holds, and the install of a Palm file for every user
// with its refusals and its per-user failures.
#include <gtest/gtest.h>

#include <filesystem>

#include "HotSyncHome.h"
#include "hotsync/cHotSync.h"
#include "pdsync/PDConduitManager.h"
#include "pdsync/PDInstall.h"
#include "pdsync/PDUserData.h"
#include "support/ScriptedUi.h"

namespace brisvel::hotsynctest {
namespace {

using namespace pdsync;

// Drives cHotSync and checks its effects from outside, through PDConduitManager, PDInstall and the
// raw registry store. The registration suite follows one creator id through install and uninstall,
// with the change counter telling a real write from a call that had nothing to do. The install
// suite puts Palm files into a folder of the home and looks at three things after each call: the
// users' queues, the message boxes caught by a scripted UI, and the list of errors. HotSync is
// installed by the fixture, and tests that need it gone uninstall it themselves.
constexpr int32_t kMemo = 0x6D656D6F;  // 'memo'

// Reads the counter directly from the store, as no pdsync object used here offers it. A value that
// is absent counts as 0, so 0 also covers a store in which no registration was ever changed.
uint32_t Changes(const HotSyncRegistry& registry) {
    platform::RegValue value;
    uint32_t changes = 0;
    if (registry.Store().QueryValue(kHotSyncRoot, kHotSyncKey, "Changes", value) ==
        platform::ERROR_SUCCESS)
        platform::RegDataDword(value.Data, changes);
    return changes;
}

// Registers past cHotSync, for the same creator id. The title "Theirs" and priority 0 differ from
// the "Memo Notes" and 2 that cHotSync writes, so a test can tell an entry left alone from one
// replaced. The class is a parameter because it decides whose entry it is.
void RegisterOther(const std::string& comClient) {
    PDConduitInfo info;
    info.COMClient(comClient);
    info.CreatorID(kMemo);
    info.Title("Theirs");
    info.Priority(0);
    PDConduitManager().RegisterConduit(info);
}

class HotSyncRegistration : public HotSyncHome {
  protected:
    HotSyncRegistration() {
        hotSync_.CreatorId("memo");
        hotSync_.ApplicationName("Memo Notes");
    }
    cHotSync hotSync_;
};

TEST_F(HotSyncRegistration, InstallRegistersBrisvelAndUninstallRemovesIt) {
    EXPECT_TRUE(hotSync_.IsInstalled());
    EXPECT_FALSE(hotSync_.IsConduitInstalled("Memos"));
    ASSERT_TRUE(hotSync_.InstallConduit("Memos"));
    const auto info = PDConduitManager().GetConduitInfo(kMemo);
    EXPECT_EQ(info->COMClient(), "Brisvel.cPalmSync");
    EXPECT_EQ(info->Title(), "Memo Notes");
    EXPECT_EQ(info->Priority(), 2);
    // The joined text is empty only if all three parts are, so one line checks that none of them
    // was set.
    EXPECT_EQ(info->Folder() + info->Database() + info->DatabaseType(), "");
    EXPECT_EQ(Changes(registry_), 1u);
    EXPECT_TRUE(hotSync_.IsConduitInstalled("another id: not looked at"));

    EXPECT_TRUE(hotSync_.InstallConduit("Memos"));  // already there: nothing changes
    EXPECT_EQ(Changes(registry_), 1u);

    // Removing the entry raises the counter to 2; the second uninstall below also answers true but
    // leaves it there, since success means that no entry of Brisvel's remains.
    EXPECT_TRUE(hotSync_.UninstallConduit("Memos"));
    EXPECT_FALSE(hotSync_.IsConduitInstalled("Memos"));
    EXPECT_TRUE(PDConduitManager().Conduits().empty());
    EXPECT_EQ(Changes(registry_), 2u);
    EXPECT_TRUE(hotSync_.UninstallConduit("Memos"));  // nothing to remove
    EXPECT_EQ(Changes(registry_), 2u);
}

TEST_F(HotSyncRegistration, CreatorIdsThatAreNoneRegisterNothing) {
    // Too short, too long, empty, or holding a control character. Install fails for these, yet
    // uninstall succeeds because there is nothing to remove, and the counter at 0 shows that no
    // call wrote to the store.
    for (const char* creator : {"", "mem", "memos", "me\x01o"}) {
        hotSync_.CreatorId(creator);
        EXPECT_FALSE(hotSync_.IsConduitInstalled("Memos")) << creator;
        EXPECT_FALSE(hotSync_.InstallConduit("Memos")) << creator;
        EXPECT_TRUE(hotSync_.UninstallConduit("Memos")) << creator;
    }
    EXPECT_TRUE(PDConduitManager().Conduits().empty());
    EXPECT_EQ(Changes(registry_), 0u);
}

TEST_F(HotSyncRegistration, AnotherClientsRegistrationIsReplacedAndLeftAloneByUninstall) {
    RegisterOther("Other.Conduit");
    EXPECT_FALSE(hotSync_.IsConduitInstalled("Memos"));
    EXPECT_TRUE(hotSync_.UninstallConduit("Memos"));  // not ours: stays
    EXPECT_EQ(PDConduitManager().GetConduitInfo(kMemo)->COMClient(), "Other.Conduit");

    // Install and uninstall treat a foreign entry differently: uninstall leaves it and still
    // answers true, while install takes the creator id over, title and priority included.
    ASSERT_TRUE(hotSync_.InstallConduit("Memos"));
    const auto info = PDConduitManager().GetConduitInfo(kMemo);
    EXPECT_EQ(info->COMClient(), "Brisvel.cPalmSync");
    EXPECT_EQ(info->Title(), "Memo Notes");
    EXPECT_EQ(info->Priority(), 2);
}

TEST_F(HotSyncRegistration, BrisvelsClassInOtherLetterCaseCountsAsInstalled) {
    RegisterOther("bRISVEL.CPALMSYNC");
    EXPECT_TRUE(hotSync_.IsConduitInstalled("Memos"));
    // The entry already counts as Brisvel's, so install returns true without writing, although the
    // title and priority are not the ones it would set. Uninstall uses the same comparison and
    // does remove it.
    EXPECT_TRUE(hotSync_.InstallConduit("Memos"));
    EXPECT_EQ(PDConduitManager().GetConduitInfo(kMemo)->Title(), "Theirs");  // left as it was
    EXPECT_TRUE(hotSync_.UninstallConduit("Memos"));
    EXPECT_TRUE(PDConduitManager().Conduits().empty());
}

TEST_F(HotSyncRegistration, WithoutHotSyncNothingIsInstalledOrRegistered) {
    // Registered first, so that the false answers after Uninstall come from an entry that did
    // exist. With HotSync gone these methods answer false or true and do not throw, unlike
    // PDConduitManager.
    ASSERT_TRUE(hotSync_.InstallConduit("Memos"));
    registry_.Uninstall();
    EXPECT_FALSE(hotSync_.IsInstalled());
    EXPECT_FALSE(hotSync_.IsConduitInstalled("Memos"));
    EXPECT_FALSE(hotSync_.InstallConduit("Memos"));
    EXPECT_TRUE(hotSync_.UninstallConduit("Memos"));
    // Installed again before looking, because Conduits() is empty anyway while HotSync is missing;
    // only now does an empty list show that the refused install left nothing behind.
    registry_.Install("/usr/bin/brisvel-hotsync");
    EXPECT_TRUE(PDConduitManager().Conduits().empty());
}

class HotSyncInstall : public HotSyncHome {
  protected:
    HotSyncInstall() {
        Write("Memos/Notes.prc", BuildPrc("Notes", "memo", {{"code", 1, {1, 2, 3}}}));
        // The capital extension is deliberate: a .PDB file must be accepted like a .pdb one.
        Write("Memos/NotesDB.PDB", pdbtest::Build({}));
    }
    // Makes the user's install queue a file, so that nothing can be queued for the user.
    void BlockQueue(const std::string& user) { Write("HotSync/" + user + "/Install", {'x'}); }
    std::vector<std::string> Queued(const std::string& user) const {
        return PDInstall::QueuedFiles(user);
    }

    ui::ScriptedUi ui_;
    // Declared after ui_ because it is given ui_: members are built in this order and destroyed in
    // reverse, so the scope ends while the UI still exists.
    ui::ScopedUiServices uiScope_{ui_};
    cHotSync hotSync_;
};

TEST_F(HotSyncInstall, QueuesTheFileForEveryUser) {
    PDUserData().AddUser("Ann");
    PDUserData().AddUser("Bob");
    EXPECT_TRUE(hotSync_.InstallApplication("Memos", "Memo Notes", "Notes.prc", false));
    EXPECT_TRUE(hotSync_.InstallApplication("Memos", "Memo Notes", "NotesDB.PDB", false));
    for (const char* user : {"Ann", "Bob"})
        EXPECT_EQ(Queued(user), (std::vector<std::string>{"Notes.prc", "NotesDB.PDB"})) << user;
    EXPECT_TRUE(ui_.MessageBoxes().empty());
    EXPECT_TRUE(hotSync_.InstallErrors().empty());
}

TEST_F(HotSyncInstall, EachFailedUserGetsOneMessageAndNoUserServedIsAFailure) {
    PDUserData().AddUser("Ann");
    PDUserData().AddUser("Bob");
    BlockQueue("Bob");
    // True although Bob failed: one user served is enough for success, and the failure is reported
    // by the message box and InstallErrors.
    EXPECT_TRUE(hotSync_.InstallApplication("Memos", "", "Notes.prc", false));
    EXPECT_EQ(Queued("Ann"), std::vector<std::string>{"Notes.prc"});
    ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
    const auto& box = ui_.MessageBoxes()[0];
    const std::string path = home_.Path() + "/Memos/Notes.prc";
    // Compared only up to "Error: ", since the text after it is the cause of the blocked write and
    // not fixed here.
    EXPECT_EQ(
        box.Prompt.rfind("Unable Install the file to Bob: \r\n" + path + "\r\n\r\nError: ", 0), 0u)
        << box.Prompt;
    EXPECT_EQ(box.Title, "Brisvel");
    EXPECT_EQ(box.Buttons, ui::vbOKOnly);
    EXPECT_EQ(hotSync_.InstallErrors(), std::vector<std::string>{box.Prompt});

    // Ann's queue is a folder holding Notes.prc by now, and a file cannot be written in its place
    // until the folder is gone.
    std::filesystem::remove_all(home_ / "HotSync/Ann/Install");
    BlockQueue("Ann");
    EXPECT_FALSE(hotSync_.InstallApplication("Memos", "", "Notes.prc", true));
    EXPECT_EQ(ui_.MessageBoxes().size(), 1u);  // silent: no more boxes
    // Two errors, one for each blocked user, and not three: the list starts anew with each call
    // and no longer holds Bob's error from the first one. Being silent suppresses only the boxes,
    // not the list.
    EXPECT_EQ(hotSync_.InstallErrors().size(), 2u);
}

TEST_F(HotSyncInstall, RefusedFilesAreQueuedForNobody) {
    PDUserData().AddUser("Ann");
    Write("Memos/readme.txt", pdbtest::Build({}));
    Write("Memos/Cut.prc", {'a', 'b'});
    // A valid file one level above Memos, so "../Other.prc" would lead to something installable
    // and is refused for its separator alone. In the same way readme.txt holds a valid database
    // and fails only by its extension.
    Write("Other.prc", BuildPrc("Other", "othr", {}));
    const struct {
        std::string name;
        const char* reason;  // part of the message; nullptr: false without any message
    } cases[] = {
        {"", nullptr},
        {"../Other.prc", "folder separator"},
        {"..\\Other.prc", "folder separator"},
        {"sub/Notes.prc", "folder separator"},
        {"..prc", "\"..\""},
        {".Notes.prc", "starts with \".\""},
        {"readme.txt", "not a Palm database or application"},
        {"Missing.prc", "there is no file"},
        {"Cut.prc", "Cut.prc"},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, so the check below means exactly one further box, or none for
        // the empty name, however many earlier cases have shown.
        const size_t boxes = ui_.MessageBoxes().size();
        EXPECT_FALSE(hotSync_.InstallApplication("Memos", "", c.name, false)) << c.name;
        if (!c.reason) {
            EXPECT_EQ(ui_.MessageBoxes().size(), boxes) << c.name;
            continue;
        }
        // Fatal, because back() on an empty list would be undefined.
        ASSERT_EQ(ui_.MessageBoxes().size(), boxes + 1) << c.name;
        const std::string& shown = ui_.MessageBoxes().back().Prompt;
        EXPECT_NE(shown.find("Unable to install the Palm file \"" + c.name + "\""),
                  std::string::npos)
            << shown;
        EXPECT_NE(shown.find(c.reason), std::string::npos) << c.name << ": " << shown;
    }
    EXPECT_TRUE(Queued("Ann").empty());
}

TEST_F(HotSyncInstall, NoUserOrNoHotSyncIsNoSuccess) {
    // With no user there is nobody to serve, which counts as failure and not as a success with
    // nothing to do. The call is silent, so the reason appears only in InstallErrors.
    EXPECT_FALSE(hotSync_.InstallApplication("Memos", "", "Notes.prc", true));
    ASSERT_EQ(hotSync_.InstallErrors().size(), 1u);
    EXPECT_NE(hotSync_.InstallErrors()[0].find("no HotSync user"), std::string::npos);
    EXPECT_TRUE(ui_.MessageBoxes().empty());

    PDUserData().AddUser("Ann");
    registry_.Uninstall();
    try {
        // Without HotSync this method throws where the registration methods answer false. Ann
        // exists and the file is good, so the missing HotSync is the only thing left to refuse.
        hotSync_.InstallApplication("Memos", "", "Notes.prc", false);
        ADD_FAILURE() << "installed without HotSync";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), kErrNotInstalled);
    }
    EXPECT_TRUE(Queued("Ann").empty());
}

}  // namespace
}  // namespace brisvel::hotsynctest
