// The settings file of an application or a device, through the INI operations.
#include "brisvel/SettingsFile.h"

#include "registry/SettingsStore.h"

namespace brisvel {

// Passes each settings call to SettingsStore with the INI path from StoreFileName. The path is
// built anew per call, so a changed folder or device name counts from the next call.
Date SettingsFile::SyncDateTime() const {
    return SettingsStore::ReadSyncTime(StoreFileName());
}

void SettingsFile::SyncDateTime(Date value) {
    SettingsStore::WriteSyncTime(StoreFileName(), value);
}

std::string SettingsFile::GetSettings(const std::string& Section, const std::string& Key,
                                      const std::string& Default) const {
    return SettingsStore::Read(StoreFileName(), Section, Key, Default);
}

Variant SettingsFile::SaveSettings(const std::string& Section, const std::string& Key,
                                   const std::string& Value) {
    SettingsStore::Write(StoreFileName(), Section, Key, Value);
    // The empty Variant carries no outcome; a folder that cannot be made raises instead.
    return {};
}

}  // namespace brisvel
