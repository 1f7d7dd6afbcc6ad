// The device of a run, its estimated clock and its DeviceStore.ini.
#include "brisvel/CDevice.h"

#include "platform/paths/Paths.h"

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

}  // namespace brisvel
