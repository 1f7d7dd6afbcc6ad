// One conduit registration with HotSync: the COM client class HotSync runs for the creator id,
// the conduit's folder and database (two texts), the type of the databases it creates (the third
// text, which becomes the sync's second code), its title and its priority (lower runs first).
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry/RegistryStore.h"

namespace brisvel::pdsync {

class PDConduitInfo {
  public:
    // Set in this order by a registering program; every text may be "".
    void COMClient(const std::string& value) { comClient_ = value; }
    void CreatorID(int32_t value) { creator_ = value; }
    void Folder(const std::string& value) { folder_ = value; }
    void Database(const std::string& value) { database_ = value; }
    void DatabaseType(const std::string& value) { type_ = value; }
    void Title(const std::string& value) { title_ = value; }
    void Priority(int32_t value) { priority_ = value; }

    const std::string& COMClient() const { return comClient_; }
    int32_t CreatorID() const { return creator_; }
    const std::string& Folder() const { return folder_; }
    const std::string& Database() const { return database_; }
    const std::string& DatabaseType() const { return type_; }
    const std::string& Title() const { return title_; }
    int32_t Priority() const { return priority_; }

    // The sync's second code: the database type as a code, 'DATA' when it is not four characters.
    int32_t SecondCode() const;

    // The registration under its key (HotSyncRegistry::ConduitKey); Load returns the store's
    // status and leaves the object unchanged unless the key exists.
    void Save(const platform::RegistryStore& store) const;
    int32_t Load(const platform::RegistryStore& store, int32_t creator);

  private:
    std::string comClient_, folder_, database_, type_, title_;
    int32_t creator_ = 0, priority_ = 2;
};

}  // namespace brisvel::pdsync
