// A memo home for HotSync tests: HotSync installed, the memo conduit registered for its creator,
// the current user added, and MemoDB on a simulated handheld of that user; the two-way cycle that
// every HotSync transport must pass.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "integration/MemoHome.h"

namespace brisvel::test {

class HotSyncMemoHome : public ::testing::Test {
  protected:
    void SetUp() override;

    RunOptions Options(int timeoutSeconds = 60) const;
    // brisvel-hotsync with these arguments, in the home.
    RunResult Hotsync(std::vector<std::string> args);
    std::string HotSyncLog(const std::string& user) const;
    // The handheld's databases: every file of it but its log of what it was told and its user
    // information, whose last sync time every HotSync sets.
    std::map<std::string, std::string> HandheldFiles() const;
    // The PC's notes reach the handheld, a handheld edit comes back to its note, and a sync with
    // nothing to do changes nothing on either side; `sync` runs one HotSync.
    void ExpectTwoWayCycle(const std::function<RunResult()>& sync, const std::string& transport);

    MemoHome home_;
    std::string user_, handheld_;
};

}  // namespace brisvel::test
