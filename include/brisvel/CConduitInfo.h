// CConduitInfo: which application a run is for, its folder, and its settings file AppStore.ini.
#pragma once

#include <string>

#include "brisvel/Date.h"
#include "brisvel/Variant.h"

namespace brisvel {

class CConduitInfo : public Object {
  public:
    const std::string& AppId() const { return appId_; }
    // The conduit's folder, without a trailing separator.
    const std::string& AppFolder() const { return appFolder_; }
    // The time of the last successful run (key Sync of section Brisvel); "0" before any run.
    Date SyncDateTime() const;
    std::string GetSettings(const std::string& Section, const std::string& Key,
                            const std::string& Default = "") const;
    Variant SaveSettings(const std::string& Section, const std::string& Key,
                         const std::string& Value);

    // Path of AppStore.ini, from the current folder.
    std::string StoreFileName() const;

  protected:
    // Host-only: the program sets these before the conduit starts and after a successful run.
    void AppId(const std::string& value) { appId_ = value; }
    void AppFolder(const std::string& value) { appFolder_ = value; }
    void SyncDateTime(Date value);

  private:
    std::string appId_;
    std::string appFolder_;
};

// The host's view of the same object, with the setters a conduit does not reach.
class CConduitInfoHost final : public CConduitInfo {
  public:
    using CConduitInfo::AppFolder;
    using CConduitInfo::AppId;
    using CConduitInfo::SyncDateTime;
};

}  // namespace brisvel
