// The device of a run, its estimated clock and its DeviceStore.ini.
#include "brisvel/CDevice.h"

#include "platform/paths/Paths.h"
#include "registry/SettingsStore.h"

namespace brisvel {

std::string CDevice::StoreFileName() const {
    return appFolder_ + "/" + platform::CleanPathComponent(deviceName_) + "/DeviceStore.ini";
}

Date CDevice::DeviceDateTime() const {
    Date now = Date::Now();
    return Date::FromLinearDays(reading_.LinearDays() +
                                (now.LinearDays() - readingTime_.LinearDays()));
}

void CDevice::DeviceDateTime(Date value) {
    reading_ = value;
    readingTime_ = Date::Now();
}

Date CDevice::SyncDateTime() const {
    return SettingsStore::ReadSyncTime(StoreFileName());
}

void CDevice::SyncDateTime(Date value) {
    SettingsStore::WriteSyncTime(StoreFileName(), value);
}

std::string CDevice::GetSettings(const std::string& Section, const std::string& Key,
                                 const std::string& Default) const {
    return SettingsStore::Read(StoreFileName(), Section, Key, Default);
}

Variant CDevice::SaveSettings(const std::string& Section, const std::string& Key,
                              const std::string& Value) {
    SettingsStore::Write(StoreFileName(), Section, Key, Value);
    return {};
}

}  // namespace brisvel
