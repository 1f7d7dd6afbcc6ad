// HandheldSettings: what the simulated handheld knows about itself, kept in handheld.ini in its
// folder: the user, the last sync, its versions and product id, its clock as an offset from the
// PC's, and its network sync settings. A folder without the file is a fresh handheld: no user,
// user id 0, never synced.
#pragma once

#include <cstdint>
#include <string>

#include "brisvel/Date.h"

namespace brisvel::handheld {

inline constexpr const char* kSettingsFileName = "handheld.ini";

struct HandheldSettings {
    std::string userName;  // UTF-8
    uint32_t userId = 0, viewerId = 0, lastSyncPc = 0;
    Date lastSuccessfulSync, lastSync;  // the zero Date: never
    uint32_t romVersion = 0x05403000;   // 5.4.0 release
    uint32_t locale = 0x00010000;
    // DLP 1.2: the functions it answers end with FindDB and SetDBInfo.
    uint16_t dlpMajor = 1, dlpMinor = 2, compatMajor = 1, compatMinor = 0;
    uint32_t maxRecordSize = 0xFFE1;
    std::string productId = "brisvel";
    int64_t clockOffset = 0;  // seconds the handheld's clock is ahead of the PC's
    // Network sync.
    bool lanSync = false;
    std::string pcName, pcAddress, pcMask;
    // The user pressed cancel: OpenConduit answers "cancel sync" (for tests of a desktop).
    bool cancelSync = false;

    // Reads the file of the folder; the defaults above when there is none. Raises an error
    // naming the file when it exists but cannot be read or holds a value that is not a number.
    static HandheldSettings Load(const std::string& folder);
    // Writes every value to the file of the folder (crash-safe); raises on failure.
    void Save(const std::string& folder) const;
};

}  // namespace brisvel::handheld
