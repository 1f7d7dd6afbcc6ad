// The sync library's registry objects: whether HotSync is installed, the conduit registrations,
// the HotSync users and the install queue with its refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "HotSyncHome.h"
#include "pdsync/PDConduitManager.h"
#include "pdsync/PDInstall.h"
#include "pdsync/PDUserData.h"

namespace brisvel::hotsynctest {
namespace {

using namespace pdsync;

// Runs the registry-backed objects of the sync library against a store made anew for each test,
// with HotSync already installed by the fixture. The objects report refusals by throwing Error, so
// ErrorOf calls a step and turns the outcome into a number: the error's own, or 0 when nothing was
// thrown. One comparison then shows both that a call refused and why, while an exception of
// another type passes through and fails the test. The conduit and user suites use the bare fixture
// under two names; the install suite adds a user and a database file to queue.
template <class Step>
int32_t ErrorOf(Step&& step) {
    try {
        step();
    } catch (const Error& e) {
        return e.Number();
    }
    return 0;
}

using ConduitManagerTest = HotSyncHome;

TEST_F(ConduitManagerTest, InstalledOnlyBetweenInstallAndUninstall) {
    // The same manager is used on both sides of Uninstall, so the changed answers show that the
    // installed state is looked up at each call and not kept from construction.
    const PDConduitManager manager;
    EXPECT_EQ(manager.GetCreatorIDFromString("JUNK"), PDUtility::TextToCode("JUNK"));
    PDConduitInfo info;
    info.CreatorID(PDUtility::TextToCode("memo"));
    manager.RegisterConduit(info);
    registry_.Uninstall();
    EXPECT_EQ(ErrorOf([&] { manager.GetCreatorIDFromString("JUNK"); }), kErrNotInstalled);
    EXPECT_EQ(ErrorOf([&] { PDHotSyncNotify().Notify(); }), kErrNotInstalled);
    EXPECT_TRUE(manager.Conduits().empty());  // uninstalling took the registrations along
    // A second install changes the error from kErrNotInstalled to kErrNoSuchConduit: the store
    // works again, but the old registration does not come back with it.
    registry_.Install("/x");
    EXPECT_EQ(ErrorOf([&] { manager.GetConduitInfo(info.CreatorID()); }), kErrNoSuchConduit);
}

TEST_F(ConduitManagerTest, CreatorTextsThatAreNoCreatorIdGiveZero) {
    const PDConduitManager manager;
    // The first letter lands in the highest byte: 'm' 0x6D, 'e' 0x65, 'm' 0x6D, 'o' 0x6F.
    EXPECT_EQ(manager.GetCreatorIDFromString("memo"), 0x6D656D6F);
    // The length 4 is needed for the text with a zero byte: without it the string would end at
    // "me" and only test a wrong length again.
    for (const std::string& bad :
         std::vector<std::string>{"", "mem", "memos", std::string("me\0o", 4), "me\x01o"})
        EXPECT_EQ(manager.GetCreatorIDFromString(bad), 0) << bad;
}

TEST_F(ConduitManagerTest, NoSuchConduitIsTheLibrarysNumber) {
    const PDConduitManager manager;
    EXPECT_EQ(kErrNoSuchConduit, static_cast<int32_t>(0x8004201F));
    EXPECT_EQ(ErrorOf([&] { manager.GetConduitInfo(0x6D656D6F); }), kErrNoSuchConduit);
    EXPECT_EQ(ErrorOf([&] { manager.UnregisterConduit(0x6D656D6F); }), kErrNoSuchConduit);
}

TEST_F(ConduitManagerTest, RegistrationReadsBackAndAReplacementKeepsNothingOld) {
    const PDConduitManager manager;
    PDConduitInfo info;
    info.COMClient(kPalmSyncClass);
    info.CreatorID(0x6D656D6F);
    info.Folder("memo");
    info.Database("MemoDB");
    info.DatabaseType("DATA");
    info.Title("Memo Pad");
    info.Priority(1);
    manager.RegisterConduit(info);
    const auto read = manager.GetConduitInfo(0x6D656D6F);
    EXPECT_EQ(read->COMClient(), kPalmSyncClass);
    EXPECT_EQ(read->Folder(), "memo");
    EXPECT_EQ(read->Database(), "MemoDB");
    EXPECT_EQ(read->Title(), "Memo Pad");
    EXPECT_EQ(read->Priority(), 1);
    EXPECT_EQ(read->SecondCode(), PDUtility::TextToCode("DATA"));

    // Only the class and the creator are set here, so the empty Database read back below shows
    // that registering a taken creator id replaces the whole entry and does not merge into it.
    PDConduitInfo other;
    other.COMClient("Other.Conduit");
    other.CreatorID(0x6D656D6F);
    manager.RegisterConduit(other);
    const auto replaced = manager.GetConduitInfo(0x6D656D6F);
    EXPECT_EQ(replaced->COMClient(), "Other.Conduit");
    EXPECT_EQ(replaced->Database(), "");
    EXPECT_EQ(replaced->SecondCode(), PDUtility::TextToCode("DATA"));  // no type: 'DATA'

    manager.UnregisterConduit(0x6D656D6F);
    EXPECT_EQ(ErrorOf([&] { manager.GetConduitInfo(0x6D656D6F); }), kErrNoSuchConduit);
}

TEST_F(ConduitManagerTest, ConduitsComeByPriorityThenCreator) {
    const PDConduitManager manager;
    // Registered out of order on purpose: 0 and 1 put cccc and zzzz in front, and the two with
    // priority 2 are then ordered by creator, aaaa before bbbb, although bbbb was registered
    // first.
    for (auto [creator, priority] : {std::pair{"zzzz", 1}, {"bbbb", 2}, {"aaaa", 2}, {"cccc", 0}}) {
        PDConduitInfo info;
        info.CreatorID(PDUtility::TextToCode(creator));
        info.Priority(priority);
        manager.RegisterConduit(info);
    }
    std::vector<std::string> order;
    for (const PDConduitInfo& info : manager.Conduits())
        order.push_back(PDUtility::CodeToText(info.CreatorID()));
    EXPECT_EQ(order, (std::vector<std::string>{"cccc", "zzzz", "aaaa", "bbbb"}));
}

using UserDataTest = HotSyncHome;

TEST_F(UserDataTest, UsersByIdAndByName) {
    const PDUserData users;
    EXPECT_TRUE(users.GetUserIDs().empty());
    const int32_t ann = users.AddUser("Ann Smith");
    const int32_t bob = users.AddUser("Bob", 7);
    // An id chosen by AddUser must not be 0, because 0 is GetUserID's answer for an unknown name.
    // GetUserName has no such spare value and throws instead.
    EXPECT_NE(ann, 0);
    EXPECT_EQ(bob, 7);
    EXPECT_EQ(users.GetUserName(ann), "Ann Smith");
    EXPECT_EQ(users.GetUserID("ann smith"), ann);
    EXPECT_EQ(users.GetUserID("Carol"), 0);
    EXPECT_EQ(users.GetUserIDs().size(), 2u);
    EXPECT_EQ(ErrorOf([&] { users.GetUserName(12345); }), kErrNoSuchUser);
}

TEST_F(UserDataTest, RefusesNamesThatCannotBeUsers) {
    const PDUserData users;
    users.AddUser("Bob", 7);
    EXPECT_EQ(ErrorOf([&] { users.AddUser(""); }), errInvalidCall);
    EXPECT_EQ(ErrorOf([&] { users.AddUser("tab\there"); }), errInvalidCall);
    EXPECT_EQ(ErrorOf([&] { users.AddUser(std::string(41, 'x')); }), errInvalidCall);
    EXPECT_EQ(ErrorOf([&] { users.AddUser("BOB"); }), errDuplicateKey);
    EXPECT_EQ(ErrorOf([&] { users.AddUser("Other", 7); }), errDuplicateKey);
    // Bob alone is left, so none of the refused calls stored a user before it threw.
    EXPECT_EQ(users.GetUserIDs(), std::vector<int32_t>{7});
}

class InstallTest : public HotSyncHome {
  protected:
    int32_t user_ = PDUserData().AddUser("Ann/..");  // a name that is no safe folder name
    std::string pdb_ = Write("Memo.pdb", pdbtest::Build({}));
};

TEST_F(InstallTest, QueuesPdbAndPrcFilesForTheUser) {
    PDInstall install;
    // Both calls queue the same file, yet the list below holds Memo.pdb once: queuing a name again
    // does not add a second entry.
    install.Install(user_, pdb_);
    install.InstallFile(user_, pdb_);
    const std::string prc = Write("App.prc", BuildPrc("App", "Appl", {{"code", 0, {1, 2, 3}}}));
    std::string windowsStyle = prc;
    // Only the last separator becomes a backslash, so the path mixes both kinds and the file name
    // must still be found as App.prc.
    windowsStyle.replace(windowsStyle.rfind('/'), 1, "\\");
    install.InstallFile(user_, windowsStyle);
    EXPECT_EQ(PDInstall::QueuedFiles("Ann/.."), (std::vector<std::string>{"App.prc", "Memo.pdb"}));
    const std::string queued = PDInstall::QueuedPath("Ann/..", "Memo.pdb");
    // rfind with start 0 can match only at the front, so a result of 0 means that the queued path
    // begins with the home's HotSync folder.
    EXPECT_EQ(queued.rfind(home_.Path() + "/HotSync/", 0), 0u) << queued;
    EXPECT_EQ(test::TempDir::ReadFile(queued), test::TempDir::ReadFile(pdb_));
}

TEST_F(InstallTest, RefusesWhatIsNoPalmFileAndQueuesNothing) {
    // 40 bytes end inside the 78-byte header. This file has a good name and bad content; notes.txt
    // and .Memo.pdb below are the reverse, valid databases refused for their names alone.
    std::vector<uint8_t> cut = pdbtest::Build({});
    cut.resize(40);
    const struct {
        const char* what;
        std::string path;
        const char* reason;
    } cases[] = {
        {"missing", home_ / "None.pdb", "no such file"},
        {"another kind of file", Write("notes.txt", pdbtest::Build({})), ".pdb, .prc or .pqa"},
        {"a cut header", Write("Cut.pdb", cut), "Cut.pdb"},
        {"a \"..\" part", home_ / "x/../Memo.pdb", "\"..\""},
        {"a hidden name", Write(".Memo.pdb", pdbtest::Build({})), "starts with"},
        {"a folder", home_.Path() + "/", "names no file"},
    };
    for (const auto& c : cases) {
        try {
            PDInstall().InstallFile(user_, c.path);
            ADD_FAILURE() << c.what << " was queued";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), kErrInstallRefused) << c.what;
            EXPECT_NE(e.Description().find(c.reason), std::string::npos)
                << c.what << ": " << e.Description();
        }
    }
    // The fixture added one user to this home, so the next id belongs to nobody; the file itself
    // is good, which leaves the user as the only reason to refuse.
    EXPECT_EQ(ErrorOf([&] { PDInstall().InstallFile(user_ + 1, pdb_); }), kErrNoSuchUser);
    EXPECT_TRUE(PDInstall::QueuedFiles("Ann/..").empty());
}

}  // namespace
}  // namespace brisvel::hotsynctest
