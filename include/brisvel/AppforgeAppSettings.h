// AppforgeAppSettings: small named settings of an AppForge application (application, section,
// key -> text), kept wherever the device of the current sync run keeps them.
//
//   device type    where the settings live
//   dtHotSync      the device's table <AppName>-Settings: an AppForge table of three string fields
//                  "f0" (section), "f1" (key), "f2" (value), one record per setting
//   dtActiveSync   the same table, in the Pocket PC's database folder
//   dtPC           the PC's per-user settings store: one text value per key, under the key
//                  Software\Brisvel\Application Settings\<AppName>\<Section>
//
// In the table, section and key compare exactly (case matters) and the first record that matches
// is the setting; texts are in the device's code page (Windows-1252). Records marked deleted are
// passed over. Every call opens the table anew through the run's file system and leaves it open;
// the run closes (and so saves) it.
//
// Errors reach the caller: a table that exists but cannot be read raises 57 (it is never
// replaced), a table with fewer than three fields raises 9, and a record that does not decode
// raises its own error, each with the table's name. In the PC store an application or section
// name that is empty or holds "\" raises 5, and a store that cannot be read or written raises 70
// or 75 with the file's reason.
#pragma once

#include <string>

#include "brisvel/Enums.h"
#include "brisvel/Export.h"
#include "brisvel/Variant.h"

namespace brisvel {

class BRISVEL_EXPORT AppforgeAppSettings : public Object {
  public:
    // Reads the device type of the sync run in progress. Outside a run (no status window, no
    // sync information or no device) raises error 91.
    AppforgeAppSettings();

    eDeviceType DeviceType() const { return deviceType_; }

    // The value of the setting. In the table: empty text when there is no table or no such
    // setting (Default is not used there); in the PC store: Default when there is none.
    std::string GetSettings(const std::string& AppName, const std::string& Section,
                            const std::string& Key, const std::string& Default = "") const;
    // Stores the value. In the table: rewrites the setting's record in place (same unique id),
    // or adds a record when there is none; makes the table when the device has none. A database
    // of that name that is not an AppForge table is left alone and nothing is stored.
    void SaveSettings(const std::string& AppName, const std::string& Section,
                      const std::string& Key, const std::string& Value) const;
    // Removes the setting. In the table a missing setting or table changes nothing; in the PC
    // store a missing one raises error 5.
    void DeleteSettings(const std::string& AppName, const std::string& Section,
                        const std::string& Key) const;

  private:
    eDeviceType deviceType_ = dtHotSync;
};

}  // namespace brisvel
