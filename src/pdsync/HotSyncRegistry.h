// Where the HotSync manager keeps its state, shared by the manager and the sync library's
// registration, user and install objects: the installation mark, the conduit registrations and
// the HotSync users in the registry store's current-user root, and each user's folder (with the
// install queue and the HotSync log) below the Brisvel home.
//
//   HKEY_CURRENT_USER\Software\Brisvel\HotSync           "Manager" = the manager's path
//                                                          (present: HotSync is installed)
//                                                          "Changes" = registration changes
//   ...\HotSync\Conduits\<creator, 8 hex digits>          one registration (PDConduitInfo)
//   ...\HotSync\Users\<user id, decimal>                  "Name" = the user's name
//   <home>/HotSync/<user name>/Install/                   files queued for the next HotSync
//   <home>/HotSync/<user name>/HotSync.log                the desktop HotSync log
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pdsync/PDDirect.h"
#include "platform/registry/RegistryStore.h"

namespace brisvel::pdsync {

inline constexpr int32_t kErrNotInstalled = static_cast<int32_t>(0x80042102u);
inline constexpr int32_t kErrNoSuchUser = static_cast<int32_t>(0x80042103u);
inline constexpr int32_t kErrInstallRefused = static_cast<int32_t>(0x80042104u);
inline constexpr int32_t kErrRegistry = static_cast<int32_t>(0x80042105u);

inline constexpr platform::HKEY kHotSyncRoot = platform::HKEY_CURRENT_USER;
inline constexpr const char* kHotSyncKey = "Software\\Brisvel\\HotSync";
inline constexpr const char* kConduitsKey = "Software\\Brisvel\\HotSync\\Conduits";
inline constexpr const char* kUsersKey = "Software\\Brisvel\\HotSync\\Users";
inline constexpr const char* kPalmSyncClass = "Brisvel.cPalmSync";

class HotSyncRegistry {
  public:
    explicit HotSyncRegistry(platform::RegistryStore store = platform::RegistryStore::Default())
        : store_(std::move(store)) {}
    const platform::RegistryStore& Store() const { return store_; }

    bool Installed() const;
    // Raises kErrNotInstalled, naming source, unless HotSync is installed.
    void RequireInstalled(const std::string& source) const;
    void Install(const std::string& managerPath) const;
    // Removes the mark and every registration; users and their folders stay.
    void Uninstall() const;

    static std::string ConduitKey(int32_t creator);
    static std::string UserKey(int32_t userId);
    // <home>/HotSync/<name made a safe path component>.
    static std::string UserFolder(const std::string& userName);
    static std::string InstallFolder(const std::string& userName);
    static std::string LogPath(const std::string& userName);

    // Raises kErrRegistry with the store's reason unless status is ERROR_SUCCESS.
    static void Check(int32_t status, const std::string& source, const std::string& what);

  private:
    platform::RegistryStore store_;
};

}  // namespace brisvel::pdsync
