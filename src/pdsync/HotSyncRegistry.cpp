// The HotSync manager's installation mark and the places of its registrations, users and files.
#include "pdsync/HotSyncRegistry.h"

#include <cstdio>

#include "brisvel/Error.h"
#include "platform/paths/Paths.h"

namespace brisvel::pdsync {

using namespace platform;

// Answers whether HotSync is installed, sets and clears that mark, and works out the registry keys
// and folders that belong to a conduit or a user. The "Manager" value is the mark: a query that
// fails for whatever reason counts as not installed. The key and path builders do not touch the
// store, and the store's changes pass their status to Check, which turns a failure into a raised
// error.
bool HotSyncRegistry::Installed() const {
    RegValue value;
    return store_.QueryValue(kHotSyncRoot, kHotSyncKey, "Manager", value) == ERROR_SUCCESS;
}

void HotSyncRegistry::RequireInstalled(const std::string& source) const {
    if (!Installed())
        Raise(kErrNotInstalled, source,
              "HotSync is not installed on this PC (brisvel-hotsync install installs it)");
}

void HotSyncRegistry::Install(const std::string& managerPath) const {
    Check(store_.SetText(kHotSyncRoot, kHotSyncKey, "Manager", managerPath), "HotSync",
          "record the HotSync manager");
}

void HotSyncRegistry::Uninstall() const {
    const int32_t st = store_.DeleteValue(kHotSyncRoot, kHotSyncKey, "Manager");
    // A value or key that is already gone is accepted here and below, so a second Uninstall
    // succeeds.
    if (st != ERROR_FILE_NOT_FOUND) Check(st, "HotSync", "remove the HotSync manager");
    const int32_t conduits = store_.DeleteKey(kHotSyncRoot, kConduitsKey);
    if (conduits != ERROR_FILE_NOT_FOUND) Check(conduits, "HotSync", "remove the registrations");
}

std::string HotSyncRegistry::ConduitKey(int32_t creator) {
    // Room for eight digits and the terminating zero; creator 0x6D656D6F gives the key name
    // 6D656D6F.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(creator));
    return std::string(kConduitsKey) + "\\" + hex;
}

std::string HotSyncRegistry::UserKey(int32_t userId) {
    // Unsigned, so the id -1 becomes 4294967295 and no key has a minus sign.
    return std::string(kUsersKey) + "\\" + std::to_string(static_cast<uint32_t>(userId));
}

std::string HotSyncRegistry::UserFolder(const std::string& userName) {
    return BrisvelHome() + "/HotSync/" + CleanPathComponent(userName);
}

std::string HotSyncRegistry::InstallFolder(const std::string& userName) {
    return UserFolder(userName) + "/Install";
}

std::string HotSyncRegistry::LogPath(const std::string& userName) {
    return UserFolder(userName) + "/HotSync.log";
}

void HotSyncRegistry::Check(int32_t status, const std::string& source, const std::string& what) {
    if (status == ERROR_SUCCESS) return;
    Raise(kErrRegistry, source,
          "cannot " + what + " (registry status " + std::to_string(status) +
              "): " + RegistryStore::LastErrorText());
}

}  // namespace brisvel::pdsync
