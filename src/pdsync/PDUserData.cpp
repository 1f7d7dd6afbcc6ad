// The HotSync users in the registry store: one key per user id, holding the name.
#include "pdsync/PDUserData.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "brisvel/Error.h"
#include "brisvel/FileLock.h"
#include "brisvel/Utf8Text.h"
#include "platform/paths/Paths.h"

namespace brisvel::pdsync {

using namespace platform;

namespace {
// Lists, finds and adds HotSync users, each a registry key named by the decimal user id with the
// name in its "Name" value. Ids travel as int32_t but are keyed and sorted as unsigned numbers.
// GetUserID goes through the ids of GetUserIDs and compares names without regard to case, giving 0
// when none fits; ParseId leaves out a key of 0, so that result stays unambiguous. AddUser builds
// on both and holds a file lock from its duplicate checks to the write.
constexpr const char* kSource = "PDUserData";
constexpr int32_t kLongestName = 40;  // the handheld keeps at most 40 bytes of a user name

bool ParseId(const std::string& key, int32_t& id) {
    // The limit of ten digits keeps stoull from overflowing; 4294967295 has ten, and larger
    // ten-digit numbers fail the range test below.
    if (key.empty() || key.size() > 10 || key.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long n = std::stoull(key);
    if (n == 0 || n > 0xFFFFFFFFull) return false;
    id = static_cast<int32_t>(static_cast<uint32_t>(n));
    return true;
}
}  // namespace

std::vector<int32_t> PDUserData::GetUserIDs() const {
    std::vector<std::string> keys;
    const int32_t st = registry_.Store().SubKeys(kHotSyncRoot, kUsersKey, keys);
    if (st == ERROR_FILE_NOT_FOUND) return {};
    HotSyncRegistry::Check(st, kSource, "list the HotSync users");
    std::vector<int32_t> ids;
    for (const std::string& key : keys) {
        int32_t id = 0;
        if (ParseId(key, id)) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end(), [](int32_t a, int32_t b) {
        return static_cast<uint32_t>(a) < static_cast<uint32_t>(b);
    });
    return ids;
}

std::string PDUserData::GetUserName(int32_t userId) const {
    RegValue value;
    const int32_t st =
        registry_.Store().QueryValue(kHotSyncRoot, HotSyncRegistry::UserKey(userId), "Name", value);
    if (st == ERROR_FILE_NOT_FOUND)
        Raise(kErrNoSuchUser, kSource,
              "no HotSync user has the id " + std::to_string(static_cast<uint32_t>(userId)));
    HotSyncRegistry::Check(st, kSource, "read the HotSync user " + std::to_string(userId));
    return RegDataText(value.Data);
}

int32_t PDUserData::GetUserID(const std::string& name) const {
    for (int32_t id : GetUserIDs())
        if (EqualsNoCase(GetUserName(id), name)) return id;
    return 0;
}

int32_t PDUserData::AddUser(const std::string& name, int32_t userId) const {
    if (name.empty()) Raise(errInvalidCall, kSource, "a HotSync user needs a name");
    // size counts bytes: 21 letters of two UTF-8 bytes each make 42 and are refused.
    if (name.size() > kLongestName)
        Raise(errInvalidCall, kSource, "the user name \"" + name + "\" is longer than 40 bytes");
    // unsigned char keeps the bytes of a UTF-8 letter, 0x80 and up, from turning negative and
    // failing as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            Raise(errInvalidCall, kSource, "the user name has a control character");
    // The check and the write are one step for every process that adds a user.
    const FileLock lock =
        FileLock::Open(platform::BrisvelHome() + "/HotSync.users.lock", FileLock::kExclusive, true);
    // lock lives until the return, so another AddUser cannot add the same name or id between these
    // checks and the write.
    if (GetUserID(name) != 0)
        Raise(errDuplicateKey, kSource, "a HotSync user named \"" + name + "\" exists already");
    const std::vector<int32_t> ids = GetUserIDs();
    const auto taken = [&](int32_t id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    if (userId != 0 && taken(userId))
        Raise(errDuplicateKey, kSource,
              "the user id " + std::to_string(static_cast<uint32_t>(userId)) + " is taken");
    // A new id is drawn at random, as a handheld's user id is meant to be unique across PCs.
    std::random_device seed;
    // The mask clears the top bit, so a draw of 0xFFFFFFFF becomes 2147483647 and new ids are
    // positive; 0 or a taken id is drawn again, and a given free id skips the loop.
    std::mt19937 draw(seed());
    while (userId == 0 || taken(userId)) userId = static_cast<int32_t>(draw() & 0x7FFFFFFF);
    HotSyncRegistry::Check(
        registry_.Store().SetText(kHotSyncRoot, HotSyncRegistry::UserKey(userId), "Name", name),
        kSource, "add the HotSync user \"" + name + "\"");
    return userId;
}

}  // namespace brisvel::pdsync
