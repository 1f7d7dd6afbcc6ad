// A HotSync against the simulated handheld: what a sync with nothing to do sends, installs of
// queued PDB and PRC files, and conduit processes that misbehave beside one that works.
#include <gtest/gtest.h>

#include <filesystem>

#include "HotSyncHome.h"
#include "handheld/HandheldSettings.h"
#include "handheld/SimulatedHandheld.h"
#include "hotsync/HotSyncSession.h"
#include "netsync/NetSyncDesktop.h"
#include "pdb/PdbImage.h"
#include "pdsync/PDConduitManager.h"
#include "pdsync/PDInstall.h"
#include "pdsync/PDUserData.h"
#include "support/NetSyncRecording.h"

namespace brisvel::hotsynctest {
namespace {

namespace fs = std::filesystem;
using namespace pdsync;
using hotsync::HotSyncSession;
using hotsync::SessionOutcome;
using hotsync::SessionSettings;

// The handheld, with every request the manager sent it kept.
class RecordingHandheld : public dlp::Peer {
  public:
    explicit RecordingHandheld(const std::string& folder) : device(folder) {}
    dlp::Bytes Exchange(dlp::ByteView request) override {
        // Kept before it is passed on, so a request stays in the list even when the device throws
        // while answering it.
        requests.emplace_back(request.begin(), request.end());
        return device.Exchange(request);
    }
    std::vector<uint8_t> Functions() const {
        std::vector<uint8_t> ids;
        // The first byte of a request is its function id; at() throws on an empty request instead
        // of reading past its end.
        for (const dlp::Bytes& r : requests) ids.push_back(r.at(0));
        return ids;
    }
    bool Sent(uint8_t function) const {
        const auto ids = Functions();
        return std::find(ids.begin(), ids.end(), function) != ids.end();
    }
    handheld::SimulatedHandheld device;
    std::vector<dlp::Bytes> requests;
};

// A handheld whose connection breaks at the first request of one function.
class BreakingHandheld : public RecordingHandheld {
  public:
    BreakingHandheld(const std::string& folder, uint8_t breakAt)
        : RecordingHandheld(folder), breakAt_(breakAt) {}
    dlp::Bytes Exchange(dlp::ByteView request) override {
        // Raised before the base class sees the request, so the breaking request is neither
        // recorded nor carried out by the device. Requests for other functions still go through
        // afterwards, which lets a test see whether the session goes on talking after the break.
        if (!request.empty() && request[0] == breakAt_) Raise(errDeviceIo, "test", "link lost");
        return RecordingHandheld::Exchange(request);
    }

  private:
    uint8_t breakAt_;
};

// Keeps zero bytes, since the string is built from the byte range and not from a C string; a
// record index out of range throws.
std::string Text(const pdbtool::PdbImage& db, size_t record) {
    const auto bytes = db.Bytes(db.records.at(record));
    return std::string(bytes.begin(), bytes.end());
}

class SessionTest : public HotSyncHome {
  protected:
    // Only a path at first: a test has to call PrepareUser or create the folder itself before the
    // handheld has anything to load.
    std::string folder_ = home_ / "handheld";

    // The name and the id 4242 must agree on both sides, because the session looks up the
    // handheld's user among the desktop's; a handheld user the desktop does not know ends the sync
    // early.
    void PrepareUser() {
        handheld::SimulatedHandheld::Prepare(folder_, "Ann", 4242);
        PDUserData().AddUser("Ann", 4242);
    }
    // The fake conduit program stands in for the real one, and half a second of silence counts as
    // a hang, which keeps the test of a hanging conduit short. The pcId is read back as lastSyncPc
    // after a good sync.
    SessionSettings Settings() const {
        SessionSettings settings;
        settings.conduitCommand = {BRISVEL_FAKE_CONDUIT, "-Embedding"};
        settings.conduitTimeout = std::chrono::milliseconds(500);
        settings.pcId = 0x50430001;
        return settings;
    }
    // The handheld's database of that name, read whole.
    pdbtool::PdbImage OnHandheld(const std::string& name) const {
        // Matches the name in the database header, not the file name. A file that does not load is
        // passed over, so a damaged database ends in the failure below just as a lost one does;
        // the caller then goes on with an empty image.
        for (const auto& entry : fs::directory_iterator(folder_)) {
            pdbtool::PdbImage image;
            std::string error;
            if (pdbtool::LoadPdbImage(entry.path(), image, error) && image.header.name == name)
                return image;
        }
        ADD_FAILURE() << name << " is not on the handheld whole";
        return {};
    }
};

TEST_F(SessionTest, NothingToDoSendsWhatTheRecordedDesktopSent) {
    const std::string recording = test::NetSyncRecording("no-op-test.net.json");
    if (recording.empty()) GTEST_SKIP() << "recordings not found";
    fs::create_directories(folder_);  // a fresh handheld: no user name, user id 0
    RecordingHandheld handheld(folder_);
    const SessionOutcome outcome = HotSyncSession(handheld, Settings()).Run();
    std::vector<dlp::Bytes> recorded;
    for (const test::RecordedExchange& e : test::LoadRecordedSession(recording))
        recorded.push_back(e.request);
    // Compares the requests byte for byte, along with their number and order, so one extra or
    // missing request fails the test as well as a wrongly encoded one.
    EXPECT_EQ(handheld.requests, recorded);
    EXPECT_EQ(outcome.problem, "the handheld has no user name");
}

TEST_F(SessionTest, OverNetSyncANoOpSyncWritesTheRecordedBytes) {
    const std::string recording = test::NetSyncRecording("no-op-test.net.json");
    if (recording.empty()) GTEST_SKIP() << "recordings not found";
    const auto chunks = test::LoadRecording(recording);
    test::RecordedWire wire(chunks);
    // The same recording as in the test before, one layer lower: here the bytes that the NetSync
    // connection puts on the wire are compared, not the bare requests.
    netsync::NetSyncConnection connection(wire, std::chrono::milliseconds(1000));
    netsync::NetSyncDesktop desktop(connection);
    // The handshake has to come before Run, since its writes are part of the recording and the
    // session itself only sends requests.
    desktop.Handshake();
    const SessionOutcome outcome = HotSyncSession(desktop, Settings()).Run();
    EXPECT_EQ(outcome.problem, "the handheld has no user name");
    EXPECT_EQ(wire.written, test::RecordedWrites(chunks));
}

TEST_F(SessionTest, AHandheldOfAnotherUserIsOnlyToldTheSyncEnded) {
    // No desktop user is added, so Zed is unknown here. The session may read who the handheld
    // belongs to and must then end: no install, no conduit and no log entry may be sent.
    handheld::SimulatedHandheld::Prepare(folder_, "Zed", 77);
    RecordingHandheld handheld(folder_);
    const SessionOutcome outcome = HotSyncSession(handheld, Settings()).Run();
    EXPECT_EQ(handheld.Functions(),
              (std::vector<uint8_t>{dlp::kReadSysInfo, dlp::kReadUserInfo, dlp::kEndOfSync}));
    EXPECT_NE(outcome.problem.find("\"Zed\""), std::string::npos) << outcome.problem;
}

TEST_F(SessionTest, QueuedPdbAndPrcReachTheHandheldWhole) {
    PrepareUser();
    pdbtest::Layout notes;
    notes.name = "Notes";
    notes.appInfo = {1, 2, 3, 4};
    // Each record is data, attributes and unique id. The first brings its own id, 0x1234, which
    // must be kept; the second has 0, so the handheld has to choose one.
    notes.records = {{pdbtest::ToBytes("one"), 0x42, 0x1234}, {pdbtest::ToBytes("two"), 0x01, 0}};
    PDInstall().InstallFile(4242, Write("Notes.pdb", pdbtest::Build(notes)));
    PDInstall().InstallFile(
        4242, Write("App.prc",
                    BuildPrc("App", "Appl", {{"code", 0, {1, 2, 3}}, {"tAIN", 1000, {'A', 0}}})));
    RecordingHandheld handheld(folder_);
    const SessionOutcome outcome = HotSyncSession(handheld, Settings()).Run();

    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.installed, 2);
    // An installed file leaves the queue, so a later sync does not install it again.
    EXPECT_TRUE(PDInstall::QueuedFiles("Ann").empty());
    const pdbtool::PdbImage db = OnHandheld("Notes");
    // Fatal, because the lines below pick records 0 and 1 by index.
    ASSERT_EQ(db.records.size(), 2u);
    // The handheld puts a record it gave an id in front; the records are told by their data.
    const size_t one = Text(db, 0) == "one" ? 0 : 1, two = 1 - one;
    EXPECT_EQ(Text(db, one), "one");
    EXPECT_EQ(Text(db, two), "two");
    EXPECT_EQ(db.uniqueIds[one], 0x1234u);
    EXPECT_NE(db.uniqueIds[two], 0u);  // the handheld gave the record without one an id
    // Only the low four bits have to survive the transfer: 0x42 & 0x0F is 2, and 0x01 & 0x0F is 1
    // for the other record. The upper bits are not compared.
    EXPECT_EQ(db.recordAttributes[one] & 0x0F, 2);
    EXPECT_EQ(db.recordAttributes[two] & 0x0F, 1);
    EXPECT_EQ(db.appInfo.size, 4u);
    const pdbtool::PdbImage app = OnHandheld("App");
    EXPECT_TRUE(app.resourceDatabase);
    ASSERT_EQ(app.resources.size(), 2u);
    // Resources keep the order they had in the file, so index 1 is the second one given to
    // BuildPrc and index 0 has the three bytes of "code".
    EXPECT_EQ(app.resources[1].type, "tAIN");
    EXPECT_EQ(app.resources[1].id, 1000);
    EXPECT_EQ(app.resources[0].data.size, 3u);

    const handheld::HandheldSettings after = handheld::HandheldSettings::Load(folder_);
    EXPECT_EQ(after.lastSyncPc, 0x50430001u);
    const std::vector<uint8_t> sent = handheld.Functions();
    // The end of a good sync has a fixed order: the user info first, then the log, and the end of
    // the sync last, after which nothing more is sent.
    const std::vector<uint8_t> tail(sent.end() - 3, sent.end());
    EXPECT_EQ(tail,
              (std::vector<uint8_t>{dlp::kWriteUserInfo, dlp::kAddSyncLogEntry, dlp::kEndOfSync}));
    const std::string log = test::TempDir::ReadFile(HotSyncRegistry::LogPath("Ann"));
    EXPECT_NE(log.find("Installed Notes.pdb"), std::string::npos) << log;
}

TEST_F(SessionTest, AFileThatFailsStaysQueuedAndTheUserInfoIsNotWritten) {
    PrepareUser();
    PDInstall().InstallFile(4242, Write("Good.pdb", pdbtest::Build({})));
    fs::create_directories(HotSyncRegistry::InstallFolder("Ann"));
    // Written straight into the queue folder, because InstallFile checks the content and would
    // refuse this text. The folder is made first so that the write does not depend on the earlier
    // install.
    test::TempDir::WriteFile(PDInstall::QueuedPath("Ann", "Bad.pdb"), "not a database");
    RecordingHandheld handheld(folder_);
    const SessionOutcome outcome = HotSyncSession(handheld, Settings()).Run();

    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.installed, 1);
    EXPECT_EQ(outcome.installFailed, 1);
    // The good file is installed and gone from the queue while the bad one stays, so one failure
    // neither stops the other install nor loses the file.
    EXPECT_EQ(PDInstall::QueuedFiles("Ann"), std::vector<std::string>{"Bad.pdb"});
    // The user info is what marks a sync as good on the handheld, so it is held back after a
    // failed install; the log entry and the end of the sync are still sent.
    EXPECT_FALSE(handheld.Sent(dlp::kWriteUserInfo));
    EXPECT_TRUE(handheld.Sent(dlp::kAddSyncLogEntry));
    EXPECT_EQ(handheld.Functions().back(), dlp::kEndOfSync);
    EXPECT_NE(outcome.log.Text().find("Install Bad.pdb failed"), std::string::npos);
}

TEST_F(SessionTest, ACancelOnTheHandheldStopsBeforeTheConduits) {
    PrepareUser();
    // Loaded and saved again so that the user name and id written by PrepareUser stay; the session
    // must get past the user check before the cancel can matter.
    handheld::HandheldSettings settings = handheld::HandheldSettings::Load(folder_);
    settings.cancelSync = true;
    settings.Save(folder_);
    PDConduitInfo info;
    info.COMClient(kPalmSyncClass);
    info.CreatorID(PDUtility::TextToCode("good"));
    // Gives the session a conduit it could run; without one, conduitsRun would be 0 whether or not
    // the cancel was obeyed.
    PDConduitManager().RegisterConduit(info);
    RecordingHandheld handheld(folder_);
    const SessionOutcome outcome = HotSyncSession(handheld, Settings()).Run();
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.conduitsRun, 0);
    EXPECT_FALSE(handheld.Sent(dlp::kWriteUserInfo));
    // The whole request is compared, not just its function id, because the reason for the end,
    // kEndUserCancel, is in its argument.
    EXPECT_EQ(handheld.requests.back(),
              dlp::Encode(dlp::ToRequest(dlp::EndOfSyncRequest{dlp::kEndUserCancel})));
}

TEST_F(SessionTest, AHandheldLostDuringAConduitEndsTheSyncWithTheLogWritten) {
    PrepareUser();
    pdbtest::Layout memo;
    memo.name = "MemoDB";
    // folder_ is "handheld" in the home, so this puts the database directly on the simulated
    // handheld, with no install through the queue.
    Write("handheld/MemoDB.pdb", pdbtest::Build(memo));
    PDConduitInfo info;
    info.COMClient(kPalmSyncClass);
    info.CreatorID(PDUtility::TextToCode("good"));
    PDConduitManager().RegisterConduit(info);
    BreakingHandheld handheld(folder_, dlp::kWriteRecord);
    // A lost link leaves Run as an exception, unlike a conduit that fails by itself, which is only
    // counted in the outcome.
    EXPECT_THROW(HotSyncSession(handheld, Settings()).Run(), Error);
    // BreakingHandheld would still accept this request, so its absence shows that the session does
    // not try to use a link it has seen fail.
    EXPECT_FALSE(handheld.Sent(dlp::kEndOfSync));
    const std::string log = test::TempDir::ReadFile(HotSyncRegistry::LogPath("Ann"));
    // The number, source and text are those BreakingHandheld raised, so the error reached the log
    // unchanged on its way out through the conduit's exchange and the session.
    EXPECT_NE(log.find("HotSync ended early: 57 (test) link lost"), std::string::npos) << log;
}

TEST_F(SessionTest, ConduitsThatCrashHangOrSendGarbageFailAloneAndLeaveTheDatabasesWhole) {
    PrepareUser();
    pdbtest::Layout memo;
    memo.name = "MemoDB";
    memo.records = {{pdbtest::ToBytes("note"), 0, 0x100}};
    Write("handheld/MemoDB.pdb", pdbtest::Build(memo));
    // The layout is used again under another name, so both databases hold the same single record,
    // "note".
    memo.name = "Other";
    Write("handheld/Other.pdb", pdbtest::Build(memo));
    const PDConduitManager manager;
    const auto add = [&](const char* creator, const char* cls, int priority) {
        PDConduitInfo info;
        info.COMClient(cls);
        info.CreatorID(PDUtility::TextToCode(creator));
        info.Title(std::string("Conduit ") + creator);
        info.Priority(priority);
        manager.RegisterConduit(info);
    };
    // With equal priority these run in creator order: crsh, garb, hang, nosy. The failing ones
    // thus come before the working conduit, whose success shows that none of them spoiled the
    // session.
    for (const char* creator : {"crsh", "garb", "hang", "nosy"}) add(creator, kPalmSyncClass, 2);
    // The class is also written in other letter case, so this conduit runs only if the class is
    // compared without regard to case.
    add("good", "brisvel.CPALMSYNC", 3);  // runs last: MemoDB must be closed by then
    add("othr", "Another.Conduit", 1);    // not Brisvel's: not started
    RecordingHandheld handheld(folder_);
    // A database open on the handheld that no conduit was given.
    ASSERT_EQ(handheld.device.Answer(dlp::ToRequest(dlp::OpenDBRequest{0, 0x80, "Other"})).error,
              0);

    const SessionOutcome outcome = HotSyncSession(handheld, Settings()).Run();
    std::vector<std::string> failed, finished;
    std::string nosy;
    for (const hotsync::LogEntry& e : outcome.log.Entries()) {
        // Twelve characters are just "Conduit " and the four-letter creator; the rest of the text
        // gives the cause, which is checked in the log file below.
        if (e.activity == hotsync::kActivityFailed) failed.push_back(e.text.substr(0, 12));
        if (e.activity == hotsync::kActivityFinished) finished.push_back(e.text);
        if (e.text.rfind("nosy: ", 0) == 0) nosy = e.text;
    }
    EXPECT_EQ(failed, (std::vector<std::string>{"Conduit crsh", "Conduit garb", "Conduit hang"}));
    EXPECT_EQ(finished, std::vector<std::string>{"Good Conduit\n"});
    // Compared whole, so a different answer to any one of nosy's calls fails the test. Nosy is not
    // among the failed conduits: being refused a request does not end a conduit.
    EXPECT_EQ(nosy, "nosy: 6 6 6 6 6 6 6 6 6 6 6 6 end 2 closeall 0");
    // Five were started: crsh, garb, hang, nosy and good. The one with a foreign class is not
    // counted, neither as run nor as failed.
    EXPECT_EQ(outcome.conduitsRun, 5);
    EXPECT_EQ(outcome.conduitsFailed, 3);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_FALSE(handheld.Sent(dlp::kWriteUserInfo));

    const pdbtool::PdbImage db = OnHandheld("MemoDB");
    std::vector<std::string> texts;
    for (size_t i = 0; i < db.records.size(); ++i) texts.push_back(Text(db, i));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "note"), texts.end());
    // The text has 21 characters; length 22 takes in the closing zero byte, which is part of the
    // record. The search goes through all records because their order on the handheld is not
    // fixed.
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("from the good conduit", 22)),
              texts.end());
    const std::string log = test::TempDir::ReadFile(HotSyncRegistry::LogPath("Ann"));
    EXPECT_NE(log.find("21  Conduit hang: the conduit failed"), std::string::npos) << log;
    // The hang is reported through the 500 ms limit from Settings, while the crash is told by the
    // signal that ended its process, so the log keeps the two causes apart.
    EXPECT_NE(log.find("no message came in time"), std::string::npos) << log;
    EXPECT_NE(log.find("killed by signal 6"), std::string::npos) << log;  // the crash's abort
    EXPECT_NE(log.find("20  Good Conduit"), std::string::npos) << log;
}

}  // namespace
}  // namespace brisvel::hotsynctest
