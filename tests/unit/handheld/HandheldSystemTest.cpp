// The simulated handheld's own state: a fresh folder is a handheld with no user; the user, the
// clock and the network settings a desktop writes survive a restart; the HotSync log; the start
// and end of a sync; and requests that do not parse, which get an error and never a raise.
#include <cstdlib>

#include "HandheldFixture.h"

namespace brisvel::handheld::test {
namespace {

using SystemTest = HandheldTest;

// Changes the handheld's settings by requests, by Prepare or by writing the settings file
// directly, then asks for them again. The settings are read when a handheld is constructed, so a
// change made to the file from outside takes effect after Restart. A Restart after a request has
// another purpose: it shows that the value reached the disk and was not just held in memory.
int64_t SecondsApart(const dlp::DlpDate& a, const dlp::DlpDate& b) {
    // The difference in days is turned into whole seconds, and its sign is dropped so that the
    // order of the two dates does not matter.
    return std::llabs(int64_t((a.ToDate().LinearDays() - b.ToDate().LinearDays()) * 86400.0));
}

TEST_F(SystemTest, AFreshFolderIsAHandheldWithNoUser) {
    const auto user = Ok<dlp::UserInfo>(dlp::NoArgRequest(dlp::kReadUserInfo));
    EXPECT_EQ(user.userId, 0u);
    EXPECT_EQ(user.name, "");
    EXPECT_TRUE(user.lastSync.None());
    const auto sys = Ok<dlp::SysInfo>(dlp::ToRequest(dlp::ReadSysInfoRequest{}));
    EXPECT_EQ(sys.romVersion, Device().Settings().romVersion);
    EXPECT_TRUE(sys.hasVersions);
    EXPECT_EQ(sys.dlpMajor, 1);
    EXPECT_EQ(sys.dlpMinor, 2);
}

TEST_F(SystemTest, PrepareMakesTheFolderAndKeepsWhatElseTheHandheldKnows) {
    // Neither part of this path exists yet, so Prepare has to make both folders.
    const std::string folder = PathOf("new/handheld");
    SimulatedHandheld::Prepare(folder, "First", 1);
    {
        // The inner scope ends this handheld before the folder is prepared again and a second one
        // is started on it.
        SimulatedHandheld device(folder);
        const dlp::Request set =
            dlp::ToRequest(dlp::kSetSysDateTime, dlp::DateTimeArg{{2030, 1, 2, 3, 4, 5}});
        EXPECT_EQ(dlp::DecodeResponse(device.Exchange(dlp::Encode(set))).error, dlp::kErrNone);
    }
    SimulatedHandheld::Prepare(folder, "Second", 2);
    SimulatedHandheld device(folder);
    EXPECT_EQ(device.Settings().userName, "Second");
    EXPECT_EQ(device.Settings().userId, 2u);
    // The second Prepare replaced the name and the id but left the offset, which still puts the
    // clock more than a day ahead.
    EXPECT_GT(device.Settings().clockOffset, 86400) << "the clock was kept";
    // Starting a handheld does not make its folder; a missing one raises an error.
    EXPECT_THROW(SimulatedHandheld(PathOf("missing")), brisvel::Error);
}

TEST_F(SystemTest, WriteUserInfoChangesOnlyWhatItsFlagsSayAndSurvivesARestart) {
    // The running handheld was started before these settings were written, so it has to be
    // restarted to take them up.
    SimulatedHandheld::Prepare(Device().Folder(), "Ann Smith", 42);
    Restart();
    // The same new values go out with each case and the flags alone decide which are stored. The
    // cases build on one another, so their order matters: the address stored by the second is
    // still there in the third, and user 7 and "Bob" from the third are still there in the fourth.
    struct Case {
        uint8_t modify;
        uint32_t userId, viewerId, pc;
        const char* name;
    } cases[] = {
        {0, 42, 0, 0, "Ann Smith"},
        {dlp::kModSyncPc, 42, 0, 0xC0A80001, "Ann Smith"},
        {dlp::kModUserId | dlp::kModName, 7, 0, 0xC0A80001, "Bob"},
        {dlp::kModViewer, 7, 9, 0xC0A80001, "Bob"},
    };
    for (const Case& c : cases) {
        dlp::WriteUserInfoRequest r{7, 9, 0xC0A80001, {}, c.modify, "Bob"};
        Ok0(dlp::ToRequest(r));
        Restart();
        const auto user = Ok<dlp::UserInfo>(dlp::NoArgRequest(dlp::kReadUserInfo));
        EXPECT_EQ(user.userId, c.userId) << int(c.modify);
        EXPECT_EQ(user.viewerId, c.viewerId) << int(c.modify);
        EXPECT_EQ(user.lastSyncPc, c.pc) << int(c.modify);
        EXPECT_EQ(user.name, c.name) << int(c.modify);
    }
    dlp::WriteUserInfoRequest tooLong;
    tooLong.modify = dlp::kModName;
    // One character over the limit is refused. The name flag is set so that the name is among the
    // values to be stored.
    tooLong.name = std::string(SimulatedHandheld::kMaxUserName + 1, 'x');
    EXPECT_EQ(Error(dlp::ToRequest(tooLong)), dlp::kErrParameter);
}

TEST_F(SystemTest, TheSyncDateBecomesTheLastSuccessfulOneWhenTheSyncEndsNormally) {
    const dlp::DlpDate when{2024, 3, 5, 13, 0, 0};
    Ok0(dlp::ToRequest(dlp::WriteUserInfoRequest{0, 0, 0, when, dlp::kModSyncDate, ""}));
    auto user = Ok<dlp::UserInfo>(dlp::NoArgRequest(dlp::kReadUserInfo));
    EXPECT_EQ(user.lastSync, when);
    // Writing the sync date changes one of the two dates; the successful one waits for the end of
    // the sync.
    EXPECT_TRUE(user.lastSuccessfulSync.None());
    Ok0(dlp::ToRequest(dlp::EndOfSyncRequest{dlp::kEndNormal}));
    Restart();
    user = Ok<dlp::UserInfo>(dlp::NoArgRequest(dlp::kReadUserInfo));
    EXPECT_EQ(user.lastSuccessfulSync, when);

    // A second sync, a day later, ends by cancelling. The two dates now differ: the last sync is
    // on 6 March and the last successful one still on 5 March.
    const dlp::DlpDate later{2024, 3, 6, 9, 30, 0};
    Ok0(dlp::ToRequest(dlp::WriteUserInfoRequest{0, 0, 0, later, dlp::kModSyncDate, ""}));
    Ok0(dlp::ToRequest(dlp::EndOfSyncRequest{dlp::kEndUserCancel}));
    user = Ok<dlp::UserInfo>(dlp::NoArgRequest(dlp::kReadUserInfo));
    EXPECT_EQ(user.lastSync, later);
    EXPECT_EQ(user.lastSuccessfulSync, when) << "a cancelled sync is not a successful one";
}

TEST_F(SystemTest, TheClockKeepsTheOffsetSetOnIt) {
    const auto now = Ok<dlp::DateTimeArg>(dlp::NoArgRequest(dlp::kGetSysDateTime)).date;
    // The two clocks are read one after the other, so a small difference is allowed.
    EXPECT_LE(SecondsApart(now, dlp::DlpDate::FromDate(Date::Now())), 2);
    const dlp::DlpDate set{2031, 7, 1, 8, 0, 0};
    Ok0(dlp::ToRequest(dlp::kSetSysDateTime, dlp::DateTimeArg{set}));
    Restart();
    const auto read = Ok<dlp::DateTimeArg>(dlp::NoArgRequest(dlp::kGetSysDateTime)).date;
    // The clock runs on from the time set, so the reading may be slightly later than that.
    EXPECT_LE(SecondsApart(read, set), 2);
    // Month 13 is refused.
    EXPECT_EQ(Error(dlp::ToRequest(dlp::kSetSysDateTime, dlp::DateTimeArg{{2031, 13, 1}})),
              dlp::kErrParameter);
}

TEST_F(SystemTest, LogEntriesAreAppendedToTheHandheldsLog) {
    Ok0(dlp::ToRequest(dlp::LogEntryRequest{"Memo Pad: OK"}));
    Ok0(dlp::ToRequest(dlp::LogEntryRequest{"Two\nlines\n"}));
    // The first text gets a line end added and the second, which has one already, gets no other.
    // The file is read while the handheld is running, so entries are written without waiting for
    // the end of the sync.
    EXPECT_EQ(brisvel::test::TempDir::ReadFile(PathOf(kSyncLogFileName)),
              "Memo Pad: OK\nTwo\nlines\n");
}

TEST_F(SystemTest, OpenConduitAnswersCancelWhenTheUserCancelled) {
    Ok0(dlp::NoArgRequest(dlp::kOpenConduit));
    brisvel::test::TempDir::WriteFile(PathOf(kSettingsFileName), "[Handheld]\nCancelSync=1\n");
    // Needed for the new setting to be read; the call before it succeeded without one.
    Restart();
    EXPECT_EQ(Error(dlp::NoArgRequest(dlp::kOpenConduit)), dlp::kErrCancelSync);
}

TEST_F(SystemTest, NetSyncInfoWritesTheFieldsItsFlagsName) {
    dlp::NetSyncInfo w;
    // These two bits cover the LAN switch and the address. The name is filled in too, but its bit
    // is not set, so it must stay empty.
    w.modifyFlags = 0x80 | 0x20;
    w.lanSync = true;
    w.pcName = "ignored";
    w.pcAddress = "192.168.2.4";
    Ok0(dlp::ToRequest(w));
    Restart();
    const auto r = Ok<dlp::NetSyncInfo>(dlp::NoArgRequest(dlp::kReadNetSyncInfo));
    EXPECT_TRUE(r.lanSync);
    EXPECT_EQ(r.pcName, "");
    EXPECT_EQ(r.pcAddress, "192.168.2.4");
}

TEST_F(SystemTest, ASettingsFileWithABadNumberIsReportedWithItsKey) {
    brisvel::test::TempDir::WriteFile(PathOf(kSettingsFileName), "[Handheld]\nUserId=forty\n");
    try {
        // The constructor raises here and leaves the fixture without a handheld, so nothing after
        // this may call Device().
        Restart();
        FAIL() << "no error";
    } catch (const brisvel::Error& e) {
        // The message must name both the key and the text that is not a number.
        EXPECT_NE(e.Description().find("UserId \"forty\""), std::string::npos) << e.Description();
    }
}

TEST_F(SystemTest, MalformedRequestsGetAnErrorNeverARaise) {
    const uint8_t h = Create("MemoDB");
    // A request is a function number, a count of arguments, and for each an id, a length and its
    // data. The first case to cut an argument short announces 10 bytes and brings 2. A request
    // without arguments is well formed, so a read gets the error for a missing argument instead.
    // The handle is an open one, so it is not the cause of the errors.
    struct Case {
        const char* what;
        dlp::Bytes bytes;
        uint16_t error;
    } cases[] = {
        {"nothing", {}, dlp::kErrIllegalRequest},
        {"an argument cut short", {dlp::kReadRecord, 1, 0x20, 10, h, 0}, dlp::kErrIllegalRequest},
        {"bytes after the last argument", {dlp::kOpenConduit, 0, 0xFF}, dlp::kErrIllegalRequest},
        {"no argument", {dlp::kReadRecord, 0}, dlp::kErrArgMissing},
        {"an argument too short for its layout",
         {dlp::kWriteRecord, 1, 0x20, 2, h, 0x80},
         dlp::kErrIllegalRequest},
        {"a name without its end",
         {dlp::kOpenDB, 1, 0x20, 4, 0, 0x80, 'M', 'e'},
         dlp::kErrIllegalRequest},
        {"a function of no one", {0x5F, 0}, dlp::kErrNotSupported},
        {"storage info", {dlp::kReadStorageInfo, 1, 0x20, 2, 0, 0}, dlp::kErrNotSupported},
    };
    for (const Case& c : cases) {
        dlp::Bytes answer;
        // The bytes go straight to the handheld, because the typed calls could not produce most of
        // these forms.
        ASSERT_NO_THROW(answer = Device().Exchange(c.bytes)) << c.what;
        const dlp::Response r = dlp::DecodeResponse(answer);
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_TRUE(r.args.empty()) << c.what;
    }
    // Id 1 is the first one made in a new database, so the refused requests used up no id.
    EXPECT_EQ(Write(h, 0, "still works"), 1u);
}

}  // namespace
}  // namespace brisvel::handheld::test
