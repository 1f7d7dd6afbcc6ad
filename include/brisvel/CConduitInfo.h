// CConduitInfo: which application a run is for, its folder, and its settings file AppStore.ini.
#pragma once

#include <string>

#include "brisvel/Export.h"
#include "brisvel/SettingsFile.h"

namespace brisvel {

class BRISVEL_EXPORT CConduitInfo : public SettingsFile {
  public:
    const std::string& AppId() const { return appId_; }
    // The conduit's folder, without a trailing separator.
    const std::string& AppFolder() const { return appFolder_; }
    // SyncDateTime, GetSettings and SaveSettings act on AppStore.ini in the conduit's folder.
    std::string StoreFileName() const override;

  protected:
    // Host-only: the program sets these before the conduit starts and after a successful run.
    void AppId(const std::string& value) { appId_ = value; }
    void AppFolder(const std::string& value) { appFolder_ = value; }

  private:
    std::string appId_;
    std::string appFolder_;
};

}  // namespace brisvel
