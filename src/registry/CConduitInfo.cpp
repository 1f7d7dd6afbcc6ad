// The application information of a run and its AppStore.ini.
#include "brisvel/CConduitInfo.h"

#include "registry/SettingsStore.h"

namespace brisvel {

std::string CConduitInfo::StoreFileName() const {
    return appFolder_ + "/AppStore.ini";
}

Date CConduitInfo::SyncDateTime() const {
    return SettingsStore::ReadSyncTime(StoreFileName());
}

void CConduitInfo::SyncDateTime(Date value) {
    SettingsStore::WriteSyncTime(StoreFileName(), value);
}

std::string CConduitInfo::GetSettings(const std::string& Section, const std::string& Key,
                                      const std::string& Default) const {
    return SettingsStore::Read(StoreFileName(), Section, Key, Default);
}

Variant CConduitInfo::SaveSettings(const std::string& Section, const std::string& Key,
                                   const std::string& Value) {
    SettingsStore::Write(StoreFileName(), Section, Key, Value);
    return {};
}

}  // namespace brisvel
