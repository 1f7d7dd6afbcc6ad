// SettingsFile: the INI file in which a conduit keeps its own settings between runs, and in which
// the host records the time of the last successful run (key Sync of section Brisvel). The file
// is named anew at every call, from the owner's current fields.
#pragma once

#include <string>

#include "brisvel/Date.h"
#include "brisvel/Export.h"
#include "brisvel/Variant.h"

namespace brisvel {

class BRISVEL_EXPORT SettingsFile : public Object {
  public:
    // The time of the last successful run; "0" (the zero date) before any run.
    Date SyncDateTime() const;
    std::string GetSettings(const std::string& Section, const std::string& Key,
                            const std::string& Default = "") const;
    Variant SaveSettings(const std::string& Section, const std::string& Key,
                         const std::string& Value);

    // The path of the file.
    virtual std::string StoreFileName() const = 0;

  protected:
    // Host-only: records the time of a successful run.
    void SyncDateTime(Date value);
};

}  // namespace brisvel
