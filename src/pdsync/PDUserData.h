// The HotSync users of this PC: each has a user id (the one its handheld carries) and a name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdsync/HotSyncRegistry.h"

namespace brisvel::pdsync {

class PDUserData {
  public:
    explicit PDUserData(HotSyncRegistry registry = HotSyncRegistry())
        : registry_(std::move(registry)) {}

    // Every user id, in ascending order.
    std::vector<int32_t> GetUserIDs() const;
    // Raises kErrNoSuchUser when no user has the id.
    std::string GetUserName(int32_t userId) const;
    // The id of the user with that name (compared without regard to case); 0 when none.
    int32_t GetUserID(const std::string& name) const;
    // Adds a user and returns its id: `userId` when not 0 (a handheld's), else a new one. Raises
    // for an empty name, a name with a control character, a name or id already taken.
    int32_t AddUser(const std::string& name, int32_t userId = 0) const;

  private:
    HotSyncRegistry registry_;
};

}  // namespace brisvel::pdsync
