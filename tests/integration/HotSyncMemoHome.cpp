// The HotSync memo home: its preparation and the two-way cycle.
#include "integration/HotSyncMemoHome.h"

#include "handheld/HandheldSettings.h"
#include "handheld/SimulatedHandheld.h"
#include "platform/paths/modUserName.h"
#include "support/TempDir.h"

namespace brisvel::test {

// Prepares a home in which a HotSync can run at once, and puts any transport through the same
// checks. The handheld and the HotSync user get one name, user_, and the conduit is registered
// before the first sync. Commands go through Hotsync, which runs the tool with the environment
// from Options, while ExpectTwoWayCycle takes its sync as a callback and judges it by the records,
// notes and handheld files left behind.
void HotSyncMemoHome::SetUp() {
    user_ = modUserName::CurrentUserName();
    handheld_ = home_.Root() + "/handheld";
    home_.UseHandheld(handheld_);
    handheld::SimulatedHandheld::Prepare(handheld_, user_, 0);
    // The order matters: register is refused while HotSync is not installed. A failed command ends
    // SetUp there, so the later ones do not run.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"install"},
          {"register", "memo", "Brisvel.cPalmSync", "Memos", "DATA"},
          {"adduser", user_}}) {
        const RunResult result = Hotsync(args);
        ASSERT_EQ(result.status, 0) << args[0] << ": " << result.Describe();
    }
}

RunOptions HotSyncMemoHome::Options(int timeoutSeconds) const {
    RunOptions options;
    options.env = {std::string("BRISVEL_PROGRAM=") + BRISVEL_PROGRAM};
    options.timeoutSeconds = timeoutSeconds;
    return options;
}

RunResult HotSyncMemoHome::Hotsync(std::vector<std::string> args) {
    args.insert(args.begin(), BRISVEL_HOTSYNC);
    return home_.Run(args, Options());
}

std::string HotSyncMemoHome::HotSyncLog(const std::string& user) const {
    return TempDir::ReadFile(home_.Home() + "/HotSync/" + user + "/HotSync.log");
}

std::map<std::string, std::string> HotSyncMemoHome::HandheldFiles() const {
    return TreeSnapshot(handheld_, {handheld_ + "/" + handheld::kSyncLogFileName,
                                    handheld_ + "/" + handheld::kSettingsFileName});
}

// A failed ASSERT leaves only this function; the calling test goes on after it.
void HotSyncMemoHome::ExpectTwoWayCycle(const std::function<RunResult()>& sync,
                                        const std::string& transport) {
    home_.AddPcNotes(3);
    RunResult first = sync();
    ASSERT_EQ(first.status, 0) << first.Describe();
    const std::vector<MemoRecord> records = home_.Records();
    // Must stop on a wrong count, since records[1] is read below.
    ASSERT_EQ(records.size(), 3u);
    for (const MemoRecord& record : records) EXPECT_NE(record.id, 0) << record.text;
    home_.ExpectWhole("after the first HotSync " + transport);

    // A record edited on the handheld (it marks it dirty) comes back to its note.
    home_.DeviceEdit(records[1].text, "Edited on the handheld");
    RunResult second = sync();
    ASSERT_EQ(second.status, 0) << second.Describe();
    home_.ExpectWhole("after the handheld's edit " + transport);
    bool found = false;
    // Looks for the text under any name, as the record does not tell which note file it belongs
    // to.
    for (const auto& [name, text] : home_.Notes())
        found = found || text == "Edited on the handheld";
    EXPECT_TRUE(found);

    // Nothing changed since: the handheld's databases and the notes stay as they are.
    const auto before = HandheldFiles();
    const auto notes = home_.Notes();
    // Both snapshots date from after the second sync, so a difference can only come from this one.
    RunResult third = sync();
    ASSERT_EQ(third.status, 0) << third.Describe();
    EXPECT_EQ(HandheldFiles(), before);
    EXPECT_EQ(home_.Notes(), notes);
}

}  // namespace brisvel::test
